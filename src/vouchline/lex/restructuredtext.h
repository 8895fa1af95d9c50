#pragma once

#include <string_view>
#include <vector>

#include "vouchline/lex/markdown.h"
#include "vouchline/lex/syntax.h"

namespace vouchline {

// Reads the block structure of a reStructuredText text that placement needs,
// line by line as docutils does: comments (an explicit markup start `..` that
// is no footnote, citation, hyperlink target, substitution definition or
// directive, with its indented continuation lines), hyperlink targets,
// directives (the bodies of code-like ones, such as code-block, are code; the
// others hold reStructuredText), literal blocks after `::`, section titles
// (underlined, or over- and underlined, at the left margin), transitions,
// lists, tables and block quotes. Tabs stop every 8 columns.
MarkdownBlocks read_rst_blocks(std::string_view text);

// The reader of the reStructuredText row: its comments.
std::vector<Span> read_rst(const Syntax& syntax, std::string_view text);

}  // namespace vouchline
