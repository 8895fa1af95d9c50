#pragma once

// The placement grammars, one file per language. The code languages are
// built on the shared item judge (item_grammar.h); Rust has its own reader
// (rust_grammar.h); the documentation languages share one judge
// (document_grammar.cc). Each judges the tags of one file: a tag reaches down
// over comments, doc comments and the language's prefixes to the next item,
// and a blank line ends its reach; a tag trailing code is judged against the
// item its line opens, and said to trail it; a tag in the file's comment
// banner that reaches no item is misplaced unless the rules accept the
// banner. Which stage an item takes and every message are decided in one
// place (verdict.h). Tags of unknown stages are in place. The README's table
// for each language says what each stage accepts.

#include <vector>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// C and C++: tests are TEST(…)-style macros of GoogleTest, Catch2, doctest and
// Boost.Test; doc comments are ///, //!, /** */ and /*! */; a doc comment
// holding @file or \file documents the file.
std::vector<Verdict> judge_c_cpp(const GrammarInput& input);

// Python: tests are functions whose name starts with "test"; decorators are
// prefixes; "#:" comments are doc comments.
std::vector<Verdict> judge_python(const GrammarInput& input);

// Go: tests are func TestXxx, BenchmarkXxx, FuzzXxx and ExampleXxx (methods
// too, as test suites write them) and t.Run subtests; every comment directly
// above a declaration is its doc comment.
std::vector<Verdict> judge_go(const GrammarInput& input);

// Java and Kotlin: tests are methods annotated @Test, @ParameterizedTest,
// @RepeatedTest, @TestFactory, @TestTemplate, @Theory, @Property or @Example,
// JUnit 3 test…() methods of a TestCase subclass, @Nested suites and (Kotlin)
// Kotest's tests and containers; annotations are prefixes; /** */ comments
// are the doc comments.
std::vector<Verdict> judge_java(const GrammarInput& input);
std::vector<Verdict> judge_kotlin(const GrammarInput& input);

// Swift: tests are @Test functions and @Suite types (swift-testing), XCTest
// `func test…()` methods without parameters and Quick's it/describe/context;
// attributes and #if lines are prefixes; /// and /** */ comments are the doc
// comments.
std::vector<Verdict> judge_swift(const GrammarInput& input);

// Scala: tests are @Test defs and the test statements of ScalaTest, MUnit
// (fixtures too), specs2, utest, ZIO Test and weaver; annotations are
// prefixes; /** */ (Scaladoc) comments are the doc comments.
std::vector<Verdict> judge_scala(const GrammarInput& input);

// C#: tests are methods with an xUnit, NUnit, MSTest or FsCheck test
// attribute ([Fact], [Theory], [Test], [TestCase(…)], [TestMethod],
// [DataTestMethod], [Property], and xUnit's and MSTest's derived …Fact,
// …Theory, …TestMethod), and [TestFixture] or [TestClass] suites; attributes
// and preprocessor lines are prefixes; /// and /** */ are doc comments.
std::vector<Verdict> judge_csharp(const GrammarInput& input);

// JavaScript and TypeScript: tests are statements calling test(…), it(…),
// describe(…) (and Mocha's, Playwright's and node:test's other forms), a
// context's t.test(…), or a name the file binds to test.extend(…), with their
// chained forms; decorators are prefixes; JSDoc /** */ comments are the doc
// comments.
std::vector<Verdict> judge_js(const GrammarInput& input);

// Markdown: a doc tag is in place in a heading line or directly above a
// heading, with only other comments between; a blank line ends its reach.
// Code-stage tags never belong in a document.
std::vector<Verdict> judge_markdown(const GrammarInput& input);

// reStructuredText: doc tags as in Markdown, in place in a comment above a
// section title with only comments, hyperlink targets and blank lines
// between (docutils wants a blank line after a comment).
std::vector<Verdict> judge_rst(const GrammarInput& input);

// AsciiDoc: doc tags as in Markdown, in place in a comment directly above a
// section title with only comments and attribute lines between; a blank line
// ends a tag's reach.
std::vector<Verdict> judge_asciidoc(const GrammarInput& input);

}  // namespace vouchline
