#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// What a line of a document (Markdown, reStructuredText, AsciiDoc) is, as far
// as placement cares.
enum class MdLine : std::uint8_t {
  blank,
  comment,  // only HTML comments (or the inside of one) and whitespace
  heading,  // an ATX heading, or a line of a setext heading or its underline
  paragraph,
  list,
  quote,
  code,  // fenced or indented code, fences included
  thematic_break,
  html,
  table,
  front_matter,  // YAML or TOML front matter at the top, its delimiters included
  // Lines that attach to the block after them, passed over like comments: an
  // AsciiDoc anchor or attribute list, a reStructuredText hyperlink target.
  attribute,
  directive,  // a reStructuredText directive or substitution definition
};

// The comments of a document (outside code) and the kind of every line.
struct MarkdownBlocks {
  std::vector<Span> comments;
  std::vector<MdLine> lines;  // index 0 is line 1; no entry past a final line end
};

// Reads the block structure that placement needs: front matter, block quotes
// and list items (nested, with lazy continuation lines), and inside them fenced
// code (``` and ~~~, open to the end of its container when unclosed), indented
// code (4 columns past the container's content), inline code spans on one
// line, single- and multi-line HTML comments, ATX and setext headings. A line
// gets the kind of what it holds after its container markers; a paragraph that
// opens a list item or stands in a quote has list or quote lines.
MarkdownBlocks read_markdown_blocks(std::string_view text);

// The reader of the Markdown row: its HTML comments.
std::vector<Span> read_markdown(const Syntax& syntax, std::string_view text);

}  // namespace vouchline
