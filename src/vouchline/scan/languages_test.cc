#include "vouchline/scan/languages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "vouchline/grammars/grammars.h"

namespace vouchline {
namespace {

TEST(Languages, PathsMapToTheirRow) {
  const struct {
    std::string_view path;
    std::string_view language;  // empty: not scanned
  } cases[] = {
      {"src/lib.rs", "Rust"},
      {"docs/login.md", "Markdown"},
      {"specs/Model.tla", "TLA+"},
      {"a/b.cc", "C/C++"},
      {"x.h", "C/C++"},
      {"x.hxx", "C/C++"},
      {"tool.py", "Python"},
      {"main.go", "Go"},
      {"A.java", "Java"},
      {"app.tsx", "JavaScript/TypeScript"},
      {"lib.cjs", "JavaScript/TypeScript"},
      {"run.bash", "Shell"},
      {"Cargo.toml", "TOML"},
      {".github/workflows/ci.yml", "YAML"},
      {"CMakeLists.txt", "CMake"},
      {"sub/dir/CMakeLists.txt", "CMake"},
      {"Makefile", "Make"},
      {"docker/Dockerfile", "Dockerfile"},
      {"q.sql", "SQL"},
      {"notes.txt", ""},
      {"README", ""},
      {".rs", ""},
      {"src/lib.rs.orig", ""},
      {"lib.RS", ""},
      {"dir.rs/file", ""},
      // Extensions in any case where the tools that read them take any case:
      // documents, and C and C++ as gcc reads .C and .H (C++).
      {"README.MD", "Markdown"},
      {"docs/index.rst", "reStructuredText"},
      {"docs/INDEX.RST", "reStructuredText"},
      {"guide.adoc", "AsciiDoc"},
      {"guide.asciidoc", "AsciiDoc"},
      {"key.asc", ""},
      {"api.rest", ""},
      {"docs/Guide.Markdown", "Markdown"},
      {"x.CPP", "C/C++"},
      {"x.C", "C/C++"},
      {"x.H", "C/C++"},
      {"x.Hpp", "C/C++"},
      // Elsewhere the case is the language's own: modules are found by exact names.
      {"tool.PY", ""},
      {"Main.JAVA", ""},
      {"main.Go", ""},
      // File names are matched exactly: make and docker look for these spellings.
      {"MAKEFILE", ""},
      {"dockerfile", ""},
      {"cmakelists.txt", ""},
      {"rules.MK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Language* language = language_for_path(c.path);
    EXPECT_EQ(language == nullptr ? std::string_view{} : language_name(*language), c.language);
  }
}

TEST(Languages, GrammarsAreCarriedByTheJudgedLanguagesOnly) {
  const std::set<std::string_view> judged = {
      "Rust",   "Markdown", "reStructuredText",      "AsciiDoc", "C/C++", "Python", "Go", "Java",
      "Kotlin", "C#",       "JavaScript/TypeScript", "Swift",    "Scala"};
  for (const Language& language : languages()) {
    const bool expected = judged.contains(language.name);
    EXPECT_EQ(has_grammar(language), expected) << language.name;
  }
}

// A grammar file's row reaches the scan only through its line in the
// registry: each stands there once, as the file made it.
TEST(Languages, EveryGrammarFilesRowIsRegisteredOnce) {
  const Language* exported[] = {&kRustLanguage,       &kMarkdownLanguage,  &kRstLanguage,
                                &kAsciiDocLanguage,   &kCLanguage,         &kPythonLanguage,
                                &kGoLanguage,         &kJavaLanguage,      &kKotlinLanguage,
                                &kCSharpLanguage,     &kSwiftLanguage,     &kScalaLanguage,
                                &kJavaScriptLanguage, &kTypeScriptLanguage};
  for (const Language* row : exported) {
    SCOPED_TRACE(std::string(row->name));
    const Language* registered = nullptr;
    int found = 0;
    for (const Language& language : languages()) {
      if (language.extensions.data() != row->extensions.data()) continue;
      registered = &language;
      ++found;
    }
    ASSERT_EQ(found, 1);
    EXPECT_EQ(registered->grammar, row->grammar);
    EXPECT_EQ(registered->syntax.quotes.data(), row->syntax.quotes.data());
    EXPECT_EQ(registered->reader, row->reader);
    EXPECT_EQ(registered->comments, row->comments);
    EXPECT_EQ(registered->tests, row->tests);
    ASSERT_FALSE(row->extensions.empty());
    EXPECT_EQ(language_for_path("x" + std::string(row->extensions[0])), registered);
  }
}

// Two rows claiming one extension would make the lookup depend on table order.
// A row's array sized larger than its list holds default entries, which
// would open nothing and cannot close: every delimiter must be spelled out.
TEST(Languages, EveryDelimiterIsSpelledOut) {
  for (const Language& language : languages()) {
    SCOPED_TRACE(std::string(language.name));
    for (const BlockComment& b : language.syntax.block_comments) {
      EXPECT_FALSE(b.open.empty() || b.close.empty());
    }
    for (std::string_view l : language.syntax.line_comments) {
      EXPECT_FALSE(l.empty());
    }
    for (const Quote& q : language.syntax.quotes) {
      if (q.kind == QuoteKind::plain || q.kind == QuoteKind::template_literal) {
        EXPECT_FALSE(q.open.empty() || q.close.empty()) << "a rule with no delimiters";
      }
      if (q.kind == QuoteKind::template_literal) {
        EXPECT_FALSE(q.code.empty());
      }
    }
  }
}

TEST(Languages, ExtensionsAndFileNamesAreUnique) {
  std::set<std::string_view> seen;
  for (const Language& language : languages()) {
    for (std::string_view e : language.extensions) EXPECT_TRUE(seen.insert(e).second) << e;
    for (std::string_view f : language.file_names) EXPECT_TRUE(seen.insert(f).second) << f;
  }
  // A row matched in any case must not claim, folded, another row's extension.
  for (const Language& language : languages()) {
    if (!language.any_case) continue;
    for (std::string_view e : language.extensions) {
      std::string upper(e);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const Language* found = language_for_path("x" + upper);
      EXPECT_EQ(found, &language) << upper;
    }
  }
}

// Rows of one name are one language to the reader: they stand side by side
// and say the same of comments, tests and judging.
TEST(Languages, RowsOfOneNameAgree) {
  const std::span<const Language> rows = languages();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    for (std::size_t k = 0; k + 1 < r; ++k) {
      EXPECT_NE(rows[k].name, rows[r].name) << "rows of one name apart: " << rows[r].name;
    }
    if (rows[r - 1].name != rows[r].name) continue;
    EXPECT_EQ(rows[r - 1].grammar, rows[r].grammar) << rows[r].name;
    EXPECT_EQ(comment_forms(rows[r - 1]), comment_forms(rows[r])) << rows[r].name;
    EXPECT_EQ(rows[r - 1].tests, rows[r].tests) << rows[r].name;
  }
  const std::string table = language_table();
  EXPECT_NE(table.find(".tsx, .ts, .mts, .cts\n"), std::string::npos) << table;
}

// What `vouchline languages` prints comes from the rows: every row says how
// it writes comments, and every judged row, and only those, what a test is.
TEST(Languages, EveryRowDescribesItselfForTheLanguageTable) {
  const std::string table = language_table();
  for (const Language& language : languages()) {
    SCOPED_TRACE(std::string(language.name));
    EXPECT_FALSE(comment_forms(language).empty());
    EXPECT_EQ(language.tests.empty(), !has_grammar(language));
    const std::string heading = "\n" + std::string(language.name) +
                                (has_grammar(language) ? " (judged)\n" : " (not judged)\n");
    EXPECT_NE(table.find(heading), std::string::npos) << table;
  }
  EXPECT_NE(table.find("\n  comments: //, /* */ (nesting)\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace vouchline
