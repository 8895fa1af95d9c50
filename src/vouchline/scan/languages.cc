#include "vouchline/scan/languages.h"

#include <algorithm>
#include <array>

#include "vouchline/grammars/grammars.h"
#include "vouchline/lex/lexer.h"

namespace vouchline {

namespace {

using Names = std::string_view;

using forms::kDashDash;
using forms::kDouble;
using forms::kDoubleMultiline;
using forms::kHash;
using forms::kSingle;
using forms::kSlashStar;
using forms::kTripleDouble;

// TLA+
constexpr std::array<Names, 1> kTlaExt = {".tla"};
constexpr std::array<Names, 1> kTlaLine = {"\\*"};
constexpr std::array<BlockComment, 1> kTlaBlock = {BlockComment{"(*", "*)", true}};
constexpr std::array<Quote, 1> kTlaQuotes = {kDouble};

// Shell: '…' has no escapes; both kinds span lines; "$(" in "…" runs a
// command, whose own quotes and comments are read as code.
constexpr std::array<Names, 4> kShellExt = {".sh", ".bash", ".zsh", ".ksh"};
constexpr std::array<Quote, 3> kShellQuotes = {
    Quote{.open = "\"", .close = "\"", .kind = QuoteKind::template_literal, .code = "$("},
    Quote{.open = "'", .close = "'", .escape = 0}, Quote{.kind = QuoteKind::heredoc}};

constexpr Syntax kShellSyntax = {.line_comments = kHash,
                                 .line_comment_at_word_start = true,
                                 .word_breaks = ";&|()<>",
                                 .code_escapes = true,
                                 .quotes = kShellQuotes};

// TOML
constexpr std::array<Names, 1> kTomlExt = {".toml"};
constexpr std::array<Quote, 4> kTomlQuotes = {
    kTripleDouble, Quote{.open = "'''", .close = "'''", .escape = 0}, kDouble,
    Quote{.open = "'", .close = "'", .escape = 0, .multiline = false}};

// YAML: quotes open a scalar only at its start ("it's" is plain text);
// '' inside '…' closes and reopens, which leaves the span whole.
constexpr std::array<Names, 2> kYamlExt = {".yaml", ".yml"};
constexpr std::array<Quote, 2> kYamlQuotes = {
    Quote{.open = "\"", .close = "\"", .word_start = true},
    Quote{.open = "'", .close = "'", .escape = 0, .word_start = true, .doubled = true}};

// CMake: bracket comments before line comments.
constexpr std::array<Names, 1> kCMakeExt = {".cmake"};
constexpr std::array<Names, 1> kCMakeNames = {"CMakeLists.txt"};
constexpr std::array<BlockComment, 1> kCMakeBlock = {BlockComment{"#[[", "]]", false}};
constexpr std::array<Quote, 1> kCMakeQuotes = {kDoubleMultiline};

// Make: recipe lines are shell text (see read_make). Docker: "#" comments,
// no literals worth skipping.
constexpr std::array<Names, 1> kMakeExt = {".mk"};
constexpr std::array<Names, 3> kMakeNames = {"Makefile", "makefile", "GNUmakefile"};
constexpr std::array<Names, 1> kDockerExt = {".dockerfile"};
constexpr std::array<Names, 2> kDockerNames = {"Dockerfile", "Containerfile"};

// SQL: '' doubles a quote.
constexpr std::array<Names, 1> kSqlExt = {".sql"};
constexpr std::array<Quote, 2> kSqlQuotes = {
    Quote{.open = "'", .close = "'", .escape = 0, .doubled = true},
    Quote{.open = "\"", .close = "\"", .escape = 0, .doubled = true}};

// Ruby: "…#{ code }…" reads its code as code; regular expressions as in
// JavaScript but over several lines ("#{" inside one is not a comment), percent literals and
// here-documents.
constexpr std::array<Names, 2> kRubyExt = {".rb", ".rake"};
constexpr std::array<Quote, 5> kRubyQuotes = {
    Quote{.open = "\"", .close = "\"", .kind = QuoteKind::template_literal, .code = "#{"},
    Quote{.open = "'", .close = "'"}, Quote{.kind = QuoteKind::js_regex},
    Quote{.kind = QuoteKind::ruby_percent},
    Quote{.kind = QuoteKind::heredoc, .ruby_heredoc = true}};

// Lua: long comments before line comments; long brackets of level 0 to 3
// for comments and strings ([==[ … ]==]).
constexpr std::array<Names, 1> kLuaExt = {".lua"};
constexpr std::array<BlockComment, 4> kLuaBlock = {
    BlockComment{"--[[", "]]", false}, BlockComment{"--[=[", "]=]", false},
    BlockComment{"--[==[", "]==]", false}, BlockComment{"--[===[", "]===]", false}};
constexpr std::array<Quote, 6> kLuaQuotes = {kDouble,
                                             kSingle,
                                             Quote{.open = "[[", .close = "]]", .escape = 0},
                                             Quote{.open = "[=[", .close = "]=]", .escape = 0},
                                             Quote{.open = "[==[", .close = "]==]", .escape = 0},
                                             Quote{.open = "[===[", .close = "]===]", .escape = 0}};

// Haskell: a quote right after a word is a prime (x'), not a character.
constexpr std::array<Names, 1> kHaskellExt = {".hs"};
constexpr std::array<BlockComment, 1> kHaskellBlock = {BlockComment{"{-", "-}", true}};
constexpr std::array<Quote, 2> kHaskellQuotes = {
    kDouble, Quote{.open = "'", .close = "'", .multiline = false, .not_after_word = true}};

// ASCII letters compared without case: extensions are ASCII.
bool same_in_any_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::span<const Language> languages() {
  // A judged language's row lives in its grammar file. The table is copied
  // from the rows on first use, never while other files start up.
  static const auto kLanguages = std::to_array<Language>({
      kRustLanguage,
      kMarkdownLanguage,
      kRstLanguage,
      kAsciiDocLanguage,
      {.name = "TLA+",
       .extensions = kTlaExt,
       .syntax = {.block_comments = kTlaBlock, .line_comments = kTlaLine, .quotes = kTlaQuotes}},
      kCLanguage,
      kPythonLanguage,
      kGoLanguage,
      kJavaLanguage,
      kKotlinLanguage,
      kCSharpLanguage,
      kSwiftLanguage,
      kScalaLanguage,
      kJavaScriptLanguage,
      kTypeScriptLanguage,
      {.name = "Shell", .extensions = kShellExt, .syntax = kShellSyntax},
      {.name = "TOML",
       .extensions = kTomlExt,
       .syntax = {.line_comments = kHash, .quotes = kTomlQuotes}},
      {.name = "YAML",
       .extensions = kYamlExt,
       .syntax = {.line_comments = kHash,
                  .line_comment_at_word_start = true,
                  .word_breaks = "[{,",
                  .quotes = kYamlQuotes}},
      {.name = "CMake",
       .extensions = kCMakeExt,
       .file_names = kCMakeNames,
       .syntax = {.block_comments = kCMakeBlock, .line_comments = kHash, .quotes = kCMakeQuotes}},
      {.name = "Make",
       .extensions = kMakeExt,
       .file_names = kMakeNames,
       .syntax = kShellSyntax,  // of recipe lines
       .reader = read_make,
       .comments = "# (in a recipe line, outside its quotes)"},
      {.name = "Dockerfile",
       .extensions = kDockerExt,
       .file_names = kDockerNames,
       .syntax = {.line_comments = kHash, .line_comment_at_word_start = true}},
      {.name = "SQL",
       .extensions = kSqlExt,
       .syntax = {.block_comments = kSlashStar, .line_comments = kDashDash, .quotes = kSqlQuotes}},
      {.name = "Ruby",
       .extensions = kRubyExt,
       .syntax = {.line_comments = kHash, .quotes = kRubyQuotes}},
      {.name = "Lua",
       .extensions = kLuaExt,
       .syntax = {.block_comments = kLuaBlock, .line_comments = kDashDash, .quotes = kLuaQuotes}},
      {.name = "Haskell",
       .extensions = kHaskellExt,
       .syntax = {.block_comments = kHaskellBlock,
                  .line_comments = kDashDash,
                  .quotes = kHaskellQuotes}},
  });
  return kLanguages;
}

const Language* language_for_path(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A leading dot names a hidden file, not an extension: ".rs" alone is not Rust.
  const std::string_view ext =
      dot == std::string_view::npos || dot == 0 ? std::string_view{} : file.substr(dot);
  for (const Language& language : languages()) {
    for (std::string_view name : language.file_names) {
      if (file == name) return &language;
    }
    if (ext.empty()) continue;
    for (std::string_view e : language.extensions) {
      if (ext == e || (language.any_case && same_in_any_case(ext, e))) return &language;
    }
  }
  return nullptr;
}

std::string_view language_name(const Language& language) {
  return language.name;
}

bool has_grammar(const Language& language) {
  return language.grammar != nullptr;
}

}  // namespace vouchline
