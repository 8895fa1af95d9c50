#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// One row per language: how to recognise its files, how to find its comments,
// and optionally the grammar that judges where its tags stand.
struct Language {
  std::string_view name = {};
  std::span<const std::string_view> extensions = {};  // with the dot: ".rs"
  std::span<const std::string_view> file_names = {};  // exact names: "Makefile"
  Syntax syntax = {};
  Reader reader = nullptr;    // null: the table-driven lexer reads `syntax`
  Grammar grammar = nullptr;  // null: tags are found but their placement is not judged
  // Extensions match in any case (README.MD, x.CPP), as the tools that read
  // these files do; file names always match exactly.
  bool any_case = false;
  // The comment forms in words, for a row whose reader finds comments its own
  // way; empty: they are read from `syntax`.
  std::string_view comments = {};
  // What counts as a test, in a few words, for a row with a grammar.
  std::string_view tests = {};
};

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
