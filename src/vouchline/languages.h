#pragma once

#include <span>
#include <string_view>

namespace vouchline {

// One row per language: how to recognise its files, how to find its comments,
// and optionally the grammar that judges where its tags stand.
// (The row's full layout is defined here by the scanning code.)
struct Language;

// Every known language, in table order.
std::span<const Language> languages();

// The language of a project-relative path (by extension or file name), or
// nullptr for files that are not scanned.
const Language* language_for_path(std::string_view path);

// The row's display name, e.g. "Rust".
std::string_view language_name(const Language& language);

// True when the row carries a placement grammar.
bool has_grammar(const Language& language);

}  // namespace vouchline
