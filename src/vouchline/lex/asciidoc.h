#pragma once

#include <string_view>
#include <vector>

#include "vouchline/lex/markdown.h"
#include "vouchline/lex/syntax.h"

namespace vouchline {

// Reads the block structure of an AsciiDoc text that placement needs, line by
// line: line comments (a line that starts with "//" and no third "/"),
// comment blocks (between two equal lines of four or more "/"), delimited
// blocks (listing "----", literal "....", passthrough "++++" and fenced "```"
// hold text where nothing is a comment; example "====", sidebar "****",
// quote "____" and open "--" blocks hold AsciiDoc; the cells of tables "|==="
// are read as text, their comments as comments), section titles outside any
// block ("== Title", "## Title", or a line underlined with "=", "-", "~", "^"
// or "+" of its length within one), attribute lines ("[[id]]", "[source,c]",
// ":name: value", ".Title") and conditionals ("ifdef::x[]"), lists, literal
// paragraphs and paragraphs.
MarkdownBlocks read_asciidoc_blocks(std::string_view text);

// The reader of the AsciiDoc row: its comments.
std::vector<Span> read_asciidoc(const Syntax& syntax, std::string_view text);

}  // namespace vouchline
