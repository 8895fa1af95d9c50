#pragma once

// A language row: how to recognise a language's files, how to find its
// comments, and optionally the grammar that judges where its tags stand. A
// judged language's row lives in its grammar file; scan/languages.h lists
// every row.

#include <array>
#include <span>
#include <string_view>

#include "vouchline/lex/syntax.h"

namespace vouchline {

struct Language {
  std::string_view name = {};
  std::span<const std::string_view> extensions = {};  // with the dot: ".rs"
  std::span<const std::string_view> file_names = {};  // exact names: "Makefile"
  Syntax syntax = {};
  Reader reader = nullptr;    // null: the table-driven lexer reads `syntax`
  Grammar grammar = nullptr;  // null: tags are found but their placement is not judged
  // A document row's blocks: its comments and the kind of every line, read
  // in one pass. When set, the scan takes the comments from here instead of
  // `reader` and hands the blocks to the grammar, so a document is read once.
  MarkdownBlocks (*blocks)(std::string_view text) = nullptr;
  // Extensions match in any case (README.MD, x.CPP), as the tools that read
  // these files do; file names always match exactly.
  bool any_case = false;
  // The comment forms in words, for a row whose reader finds comments its own
  // way; empty: they are read from `syntax`.
  std::string_view comments = {};
  // What counts as a test, in a few words, for a row with a grammar.
  std::string_view tests = {};
};

// Comment and literal forms that several rows share.
namespace forms {

inline constexpr std::array<std::string_view, 1> kSlashSlash = {"//"};
inline constexpr std::array<std::string_view, 1> kHash = {"#"};
inline constexpr std::array<std::string_view, 1> kDashDash = {"--"};
inline constexpr std::array<BlockComment, 1> kSlashStar = {BlockComment{"/*", "*/", false}};
inline constexpr std::array<BlockComment, 1> kSlashStarNested = {BlockComment{"/*", "*/", true}};

inline constexpr Quote kDouble{.open = "\"", .close = "\"", .multiline = false};
inline constexpr Quote kDoubleMultiline{.open = "\"", .close = "\""};
inline constexpr Quote kSingle{.open = "'", .close = "'", .multiline = false};
inline constexpr Quote kTripleDouble{.open = "\"\"\"", .close = "\"\"\""};

// "//" and "/* */" comments with the row's literals; in the nesting form a
// "/*" inside a block comment needs its own "*/".
constexpr Syntax slash_comments(std::span<const Quote> quotes) {
  return {.block_comments = kSlashStar, .line_comments = kSlashSlash, .quotes = quotes};
}
constexpr Syntax nesting_slash_comments(std::span<const Quote> quotes) {
  return {.block_comments = kSlashStarNested, .line_comments = kSlashSlash, .quotes = quotes};
}

}  // namespace forms

}  // namespace vouchline
