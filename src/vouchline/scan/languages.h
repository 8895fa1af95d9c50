#pragma once

// The registry: every language row, in the order the scan tries them, and
// what `vouchline languages` prints of them.

#include <span>
#include <string>
#include <string_view>

#include "vouchline/lex/language.h"

namespace vouchline {

// Every known language, in table order.
std::span<const Language> languages();

// The language of a project-relative path (by extension or file name), or
// nullptr for files that are not scanned.
const Language* language_for_path(std::string_view path);

// The row's display name, e.g. "Rust".
std::string_view language_name(const Language& language);

// True when the row carries a placement grammar.
bool has_grammar(const Language& language);

// The comment forms of a row in words, e.g. "//, /* */ (nesting)".
std::string comment_forms(const Language& language);

// What `vouchline languages` prints: every row, in table order, with its
// extensions and file names, comment forms, whether it is judged, and what a
// test is.
std::string language_table();

}  // namespace vouchline
