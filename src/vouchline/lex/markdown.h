#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// A heading outside block quotes and list items: an ATX heading ("## Title",
// indented up to three columns, which also takes one in a list item's
// indented content) or a setext heading (text lines over "===" or "---").
struct MarkdownHeading {
  std::size_t line = 0;       // its first line, from 1
  std::size_t last_line = 0;  // a setext heading's underline; `line` for an ATX heading
  int level = 0;              // 1 to 6; a setext heading is 1 over "=", 2 over "-"
  // From its first character to its last: the marks and an ATX closing
  // sequence left out; a setext heading's text lines with their line ends.
  // HTML comments in it stay; `blocks.comments` tells where they are.
  std::string_view text;
};

// The headings of `text`, whose blocks are `blocks`, in text order.
std::vector<MarkdownHeading> read_markdown_headings(std::string_view text,
                                                    const MarkdownBlocks& blocks);

// The parts of a heading text that opens with a bracketed id:
// "[REQ-A-001] Login" is id "REQ-A-001" and rest "Login".
struct BracketedId {
  std::string_view id;    // as written: the id rule is the caller's to check
  std::string_view rest;  // after the "]", without the whitespace around it
};

// The bracketed id `heading_text` opens with, or nothing when it does not
// open with "[", has no "]", or goes on after the "]" with anything but
// whitespace (a link, "[text](url)" or "[text][ref]", is no id).
std::optional<BracketedId> bracketed_id(std::string_view heading_text);

// The reader of the Markdown row: its HTML comments.
std::vector<Span> read_markdown(const Syntax& syntax, std::string_view text);

}  // namespace vouchline
