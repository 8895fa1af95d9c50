#include "vouchline/scan/languages.h"

#include <algorithm>
#include <array>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/rust_grammar.h"
#include "vouchline/lex/asciidoc.h"
#include "vouchline/lex/lexer.h"
#include "vouchline/lex/markdown.h"
#include "vouchline/lex/restructuredtext.h"

namespace vouchline {

namespace {

using Names = std::string_view;

// Comment syntaxes shared by several rows.
constexpr std::array<Names, 1> kSlashSlash = {"//"};
constexpr std::array<Names, 1> kHash = {"#"};
constexpr std::array<Names, 1> kDashDash = {"--"};
constexpr std::array<BlockComment, 1> kSlashStar = {BlockComment{"/*", "*/", false}};
constexpr std::array<BlockComment, 1> kSlashStarNested = {BlockComment{"/*", "*/", true}};

// Literal syntaxes shared by several rows.
constexpr Quote kDouble{.open = "\"", .close = "\"", .multiline = false};
constexpr Quote kDoubleMultiline{.open = "\"", .close = "\""};
constexpr Quote kSingle{.open = "'", .close = "'", .multiline = false};
constexpr Quote kTripleDouble{.open = "\"\"\"", .close = "\"\"\""};
constexpr std::array<Names, 4> kCCharPrefixes = {"L", "u", "U", "u8"};
constexpr Quote kCChar{.open = "'",
                       .close = "'",
                       .multiline = false,
                       .not_after_word = true,
                       .prefixes = kCCharPrefixes};

// Rust
constexpr std::array<Names, 1> kRustExt = {".rs"};
constexpr std::array<Names, 1> kRustCharPrefixes = {"b"};
constexpr std::array<Quote, 3> kRustQuotes = {
    Quote{.kind = QuoteKind::rust_raw},
    kDoubleMultiline,
    Quote{.not_after_word = true, .prefixes = kRustCharPrefixes, .kind = QuoteKind::rust_char},
};

// Markdown, reStructuredText, AsciiDoc: documents, each with a reader of its
// own (".asc" is left to armoured PGP files, ".rest" to HTTP request files).
constexpr std::array<Names, 3> kMarkdownExt = {".md", ".markdown", ".mdx"};
constexpr std::array<Names, 1> kRstExt = {".rst"};
constexpr std::array<Names, 2> kAsciiDocExt = {".adoc", ".asciidoc"};

// TLA+
constexpr std::array<Names, 1> kTlaExt = {".tla"};
constexpr std::array<Names, 1> kTlaLine = {"\\*"};
constexpr std::array<BlockComment, 1> kTlaBlock = {BlockComment{"(*", "*)", true}};
constexpr std::array<Quote, 1> kTlaQuotes = {kDouble};

// C and C++
constexpr std::array<Names, 12> kCExt = {".c",  ".h",   ".cc",  ".cpp", ".cxx", ".hpp",
                                         ".hh", ".hxx", ".c++", ".h++", ".ipp", ".inl"};
constexpr std::array<Quote, 3> kCQuotes = {Quote{.kind = QuoteKind::cpp_raw}, kDouble, kCChar};

// Python: f-strings (and 3.14's t-strings) read the code in their {…} as
// code, so its own strings, also in the literal's quote (3.12), are strings;
// "{{" is a brace, and a ':' outside brackets starts the format specifier.
constexpr std::array<Names, 2> kPythonExt = {".py", ".pyi"};
constexpr std::array<Names, 20> kPythonTemplatePrefixes = {"f",  "F",  "rf", "rF", "Rf", "RF", "fr",
                                                           "fR", "Fr", "FR", "t",  "T",  "rt", "rT",
                                                           "Rt", "RT", "tr", "tR", "Tr", "TR"};
constexpr Quote python_template(std::string_view quote, bool multiline) {
  return Quote{.open = quote,
               .close = quote,
               .multiline = multiline,
               .needs_prefix = true,
               .prefixes = kPythonTemplatePrefixes,
               .kind = QuoteKind::template_literal,
               .code = "{",
               .code_doubled = true,
               .format_char = ':'};
}
constexpr std::array<Quote, 8> kPythonQuotes = {python_template("\"\"\"", true),
                                                python_template("'''", true),
                                                python_template("\"", false),
                                                python_template("'", false),
                                                kTripleDouble,
                                                Quote{.open = "'''", .close = "'''"},
                                                kDouble,
                                                kSingle};

// Go
constexpr std::array<Names, 1> kGoExt = {".go"};
constexpr std::array<Quote, 3> kGoQuotes = {Quote{.open = "`", .close = "`", .escape = 0}, kDouble,
                                            kSingle};

// Java, Kotlin, C#, Swift, Scala: text blocks and raw strings before plain ones.
constexpr std::array<Names, 1> kJavaExt = {".java"};
constexpr std::array<Quote, 3> kJavaQuotes = {kTripleDouble, kDouble, kSingle};
constexpr std::array<Names, 2> kKotlinExt = {".kt", ".kts"};
// "…${ code }…" and """…${ code }…""" read their code as code, so quotes
// there do not end the string; """…""" has no escapes.
constexpr std::array<Quote, 3> kKotlinQuotes = {
    Quote{.open = "\"\"\"", .close = "\"\"\"", .escape = 0, .kind = QuoteKind::template_literal},
    Quote{.open = "\"", .close = "\"", .multiline = false, .kind = QuoteKind::template_literal},
    kSingle};
constexpr std::array<Names, 1> kCSharpExt = {".cs"};
// Verbatim strings (@"…", $@"…", @$"…") have no escapes but "" for a quote.
// Interpolated ones ($"…", $@"…", raw $"""…""") read the code in their {…}
// as code; "{{" is a brace, and a ':' outside brackets starts the format.
constexpr Quote csharp_interpolated(std::string_view open, bool verbatim) {
  return Quote{.open = open,
               .close = "\"",
               .escape = verbatim ? '\0' : '\\',
               .multiline = verbatim,
               .kind = QuoteKind::template_literal,
               .doubled = verbatim,
               .code = "{",
               .code_doubled = true,
               .format_char = ':'};
}
constexpr Quote kCSharpVerbatim{.open = "@\"", .close = "\"", .escape = 0, .doubled = true};
constexpr std::array<Quote, 7> kCSharpQuotes = {Quote{.kind = QuoteKind::csharp_raw},
                                                csharp_interpolated("$@\"", true),
                                                csharp_interpolated("@$\"", true),
                                                kCSharpVerbatim,
                                                csharp_interpolated("$\"", false),
                                                kDouble,
                                                kSingle};
constexpr std::array<Names, 1> kSwiftExt = {".swift"};
// "…\( code )…" reads its code as code, in the multi-line form too (and in
// raw strings, as \#( code ) with their '#').
constexpr std::array<Quote, 4> kSwiftQuotes = {
    Quote{.kind = QuoteKind::swift_raw},
    Quote{.open = "\"\"\"", .close = "\"\"\"", .kind = QuoteKind::template_literal, .code = "\\("},
    Quote{.open = "\"",
          .close = "\"",
          .multiline = false,
          .kind = QuoteKind::template_literal,
          .code = "\\("},
    kSingle};
// Scala: a string right after a word (s"…", f"…", raw"…", any interpolator)
// reads the code in its ${…} as code; "$$" is a dollar. """…""" has no
// escapes.
constexpr std::array<Names, 2> kScalaExt = {".scala", ".sc"};
constexpr std::array<Quote, 5> kScalaQuotes = {
    Quote{.open = "\"\"\"",
          .close = "\"\"\"",
          .escape = 0,
          .needs_prefix = true,
          .kind = QuoteKind::template_literal,
          .code_doubled = true},
    Quote{.open = "\"",
          .close = "\"",
          .multiline = false,
          .needs_prefix = true,
          .kind = QuoteKind::template_literal,
          .code_doubled = true},
    Quote{.open = "\"\"\"", .close = "\"\"\"", .escape = 0}, kDouble, kSingle};

// JavaScript and TypeScript: one grammar, two rows. JSX elements (in .jsx
// and .tsx, and in .js as React code writes it) have text, where "//" and "/*"
// open nothing; .ts files hold no JSX, and there "<T>(x) => x" and "<T>value"
// are types.
constexpr std::array<Names, 5> kJsxExt = {".js", ".mjs", ".cjs", ".jsx", ".tsx"};
constexpr std::array<Names, 3> kTsExt = {".ts", ".mts", ".cts"};
// "#!" opens a comment only on a script's first line, and nowhere else is valid.
constexpr std::array<Names, 2> kJsLine = {"//", "#!"};
constexpr std::array<Quote, 4> kTsQuotes = {
    Quote{.open = "`", .close = "`", .kind = QuoteKind::template_literal}, kDouble, kSingle,
    Quote{.multiline = false, .kind = QuoteKind::js_regex}};
constexpr std::string_view kJsComments =
    "//, /* */, #! on the first line; none in JSX text (.js, .jsx, .tsx)";
constexpr std::string_view kJsTests =
    "a statement calling test(...), it(...), describe(...) or Deno.test(...), also with .each, "
    ".only, .skip and the like";
constexpr std::array<Quote, 5> kJsxQuotes = {kTsQuotes[0], kTsQuotes[1], kTsQuotes[2], kTsQuotes[3],
                                             Quote{.kind = QuoteKind::jsx}};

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

// What a documentation language's row says of tests.
constexpr std::string_view kNoTests = "none: a document holds doc tags only";

constexpr std::array<Language, 25> kLanguages = {{
    {.name = "Rust",
     .extensions = kRustExt,
     .syntax = {.block_comments = kSlashStarNested,
                .line_comments = kSlashSlash,
                .quotes = kRustQuotes},
     .grammar = judge_rust,
     .tests = "a fn with #[test], #[tokio::test], #[rstest] or another test attribute"},
    {.name = "Markdown",
     .extensions = kMarkdownExt,
     .reader = read_markdown,
     .grammar = judge_markdown,
     .any_case = true,
     .comments = "<!-- -->",
     .tests = kNoTests},
    {.name = "reStructuredText",
     .extensions = kRstExt,
     .reader = read_rst,
     .grammar = judge_rst,
     .any_case = true,
     .comments = ".. that opens no directive, target, footnote or citation, with its indented "
                 "lines",
     .tests = kNoTests},
    {.name = "AsciiDoc",
     .extensions = kAsciiDocExt,
     .reader = read_asciidoc,
     .grammar = judge_asciidoc,
     .any_case = true,
     .comments = "// at the start of a line, //// ... //// around a block",
     .tests = kNoTests},
    {.name = "TLA+",
     .extensions = kTlaExt,
     .syntax = {.block_comments = kTlaBlock, .line_comments = kTlaLine, .quotes = kTlaQuotes}},
    {.name = "C/C++",
     .extensions = kCExt,
     .syntax = {.block_comments = kSlashStar,
                .line_comments = kSlashSlash,
                .line_comment_splices = true,
                .quotes = kCQuotes},
     .grammar = judge_c_cpp,
     .any_case = true,
     .tests = "TEST(...), TEST_F(...), TEST_CASE(...), BOOST_AUTO_TEST_CASE(...) and the other "
              "test macros of GoogleTest, Catch2, doctest and Boost.Test"},
    {.name = "Python",
     .extensions = kPythonExt,
     .syntax = {.line_comments = kHash, .quotes = kPythonQuotes, .docstrings = true},
     .grammar = judge_python,
     .comments = "#; docstrings hold tags too",
     .tests = "def test... or async def test..., at module level or in a class, and classes "
              "named Test... or derived from a ...TestCase (not inside a function)"},
    {.name = "Go",
     .extensions = kGoExt,
     .syntax = {.block_comments = kSlashStar, .line_comments = kSlashSlash, .quotes = kGoQuotes},
     .grammar = judge_go,
     .tests = "func TestXxx, BenchmarkXxx, FuzzXxx or ExampleXxx, and t.Run subtests"},
    {.name = "Java",
     .extensions = kJavaExt,
     .syntax = {.block_comments = kSlashStar, .line_comments = kSlashSlash, .quotes = kJavaQuotes},
     .grammar = judge_java,
     .tests = "a method annotated @Test, @ParameterizedTest, @RepeatedTest, @TestFactory or "
              "@TestTemplate"},
    {.name = "Kotlin",
     .extensions = kKotlinExt,
     .syntax = {.block_comments = kSlashStarNested,
                .line_comments = kSlashSlash,
                .quotes = kKotlinQuotes},
     .grammar = judge_kotlin,
     .tests = "a fun annotated @Test, @ParameterizedTest, @RepeatedTest, @TestFactory or "
              "@TestTemplate"},
    {.name = "C#",
     .extensions = kCSharpExt,
     .syntax = {.block_comments = kSlashStar,
                .line_comments = kSlashSlash,
                .quotes = kCSharpQuotes},
     .grammar = judge_csharp,
     .tests = "a method with [Fact], [Theory], [Test], [TestCase(...)], [TestMethod] or another "
              "test attribute of xUnit, NUnit or MSTest"},
    {.name = "Swift",
     .extensions = kSwiftExt,
     .syntax = {.block_comments = kSlashStarNested,
                .line_comments = kSlashSlash,
                .quotes = kSwiftQuotes},
     .grammar = judge_swift,
     .tests = "a func with @Test, or an XCTest func test...() without parameters"},
    {.name = "Scala",
     .extensions = kScalaExt,
     .syntax = {.block_comments = kSlashStarNested,
                .line_comments = kSlashSlash,
                .quotes = kScalaQuotes},
     .grammar = judge_scala,
     .tests = "test(\"...\"), it(\"...\"), \"...\" should/in/when ... and the other test "
              "statements of ScalaTest, MUnit, specs2 and utest, or a def annotated @Test"},
    {.name = "JavaScript/TypeScript",
     .extensions = kJsxExt,
     .syntax = {.block_comments = kSlashStar, .line_comments = kJsLine, .quotes = kJsxQuotes},
     .grammar = judge_js,
     .comments = kJsComments,
     .tests = kJsTests},
    {.name = "JavaScript/TypeScript",
     .extensions = kTsExt,
     .syntax = {.block_comments = kSlashStar, .line_comments = kJsLine, .quotes = kTsQuotes},
     .grammar = judge_js,
     .comments = kJsComments,
     .tests = kJsTests},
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
}};

// ASCII letters compared without case: extensions are ASCII.
bool same_in_any_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::span<const Language> languages() {
  return kLanguages;
}

const Language* language_for_path(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A leading dot names a hidden file, not an extension: ".rs" alone is not Rust.
  const std::string_view ext =
      dot == std::string_view::npos || dot == 0 ? std::string_view{} : file.substr(dot);
  for (const Language& language : kLanguages) {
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
