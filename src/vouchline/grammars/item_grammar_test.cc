// The pieces of the shared item judge that every language's reader leans on:
// the bracket a position stands in, tokens read backwards from it, and labels
// cut for messages.

#include "vouchline/grammars/item_grammar.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/lex/lexer.h"
#include "vouchline/scan/languages.h"

namespace vouchline::grammar {
namespace {

// A text with its spans as the row for `path` reads them.
struct Read {
  std::string text;
  std::vector<Span> spans;
  Code code;

  Read(std::string_view path, std::string_view source, bool directives = false)
      : text(source), spans(spans_of(path, text)), code(text, spans, directives) {}

  static std::vector<Span> spans_of(std::string_view path, std::string_view text) {
    const Language& language = *language_for_path(path);
    return language.reader != nullptr ? language.reader(language.syntax, text)
                                      : lex(language.syntax, text);
  }
  std::size_t at(std::string_view needle) const { return text.find(needle); }
  // The head's tokens joined by single spaces.
  std::string words(const std::vector<Token>& tokens) const {
    std::string out;
    for (const Token& t : tokens) {
      if (!out.empty()) out += ' ';
      out += code.of(t);
    }
    return out;
  }
};

TEST(Enclosure, NamesTheInnermostOpenBracketAndTheCodeBeforeIt) {
  const Read r("a.go",
               "package a\n\ntype S struct {\n\tA int\n\tB struct {\n\t\tC int\n\t}\n\tD int\n}\n"
               "var (\n\tx = f(1)\n)\nfunc g() {}\n");
  EXPECT_EQ(r.code.enclosure(r.at("type S"), 4).open, kNoBracket);
  const Enclosure a = r.code.enclosure(r.at("A int"), 3);
  EXPECT_EQ(a.bracket, '{');
  EXPECT_EQ(r.words(a.head), "type S struct");
  EXPECT_EQ(r.words(r.code.enclosure(r.at("C int"), 2).head), "B struct");
  // Back out of the inner struct once it closes.
  EXPECT_EQ(r.words(r.code.enclosure(r.at("D int"), 3).head), "type S struct");
  const Enclosure x = r.code.enclosure(r.at("x = "), 2);
  EXPECT_EQ(x.bracket, '(');
  // The struct's body before "var", passed over whole.
  EXPECT_EQ(r.words(x.head), "{ } var");
  EXPECT_EQ(r.code.enclosure(r.at("func g"), 4).open, kNoBracket);
}

TEST(Enclosure, BracketsInCommentsAndLiteralsDoNotCount) {
  const Read r("a.cc",
               "enum E { // {\n  A = '{', /* ( */\n  B = sizeof(\"}\"),\n  C\n};\nint after;\n");
  EXPECT_EQ(r.words(r.code.enclosure(r.at("C\n"), 4).head), "enum E");
  EXPECT_EQ(r.code.enclosure(r.at("int after"), 4).open, kNoBracket);
}

TEST(Enclosure, UnmatchedAndUnclosedBracketsLeaveTheRestReadable) {
  const Read r("a.cc", "} ) int a;\nstruct S {\n  int b;\n  ) int c;\n");
  EXPECT_EQ(r.code.enclosure(r.at("int a"), 4).open, kNoBracket);
  // A stray closer inside a group closes it, as Code::skip_group reads it.
  EXPECT_EQ(r.code.enclosure(r.at("int b"), 4).bracket, '{');
  EXPECT_EQ(r.code.enclosure(r.at("int c"), 4).open, kNoBracket);
}

TEST(Enclosure, PreprocessorLinesHoldNoBracketsWhenAsked) {
  const std::string_view text = "#define BEGIN namespace x \\\n  {\nenum E {\n  A,\n};\nint v;\n";
  const Read plain("a.cc", text);
  const Read c("a.cc", text, true);
  EXPECT_EQ(c.words(c.code.enclosure(c.at("A,"), 2).head), "enum E");
  EXPECT_EQ(c.code.enclosure(c.at("int v"), 4).open, kNoBracket);
  // Read as code, the macro's "{" is still open at the end.
  EXPECT_NE(plain.code.enclosure(plain.at("int v"), 4).open, kNoBracket);
}

TEST(Enclosure, AsksInAnyOrderGiveTheSameAnswers) {
  const Read r("a.ts", "enum A { X }\nclass B {\n  f() { g(); }\n  y = 1;\n}\n");
  const std::size_t g = r.at("g()");
  const std::size_t y = r.at("y = 1");
  const std::size_t x = r.at("X }");
  EXPECT_EQ(r.words(r.code.enclosure(y, 2).head), "class B");
  EXPECT_EQ(r.words(r.code.enclosure(g, 2).head), "f ( )");
  EXPECT_EQ(r.words(r.code.enclosure(x, 2).head), "enum A");
}

TEST(FindText, FindsTheFirstWholeNeedleFromWhereItStarts) {
  // Long enough that the 16-byte steps and the byte-at-a-time tail both run,
  // with near misses (" a s", "slot s") and needles across step boundaries.
  std::string text = std::string(13, ' ') + " a s  as" + std::string(20, 's') + "slot s";
  const std::size_t as = text.size();
  text += " as x slots";
  const std::size_t slots = text.size() - 5;
  struct Case {
    std::string_view needle;
    std::size_t from;
    std::size_t expected;
  };
  const Case cases[] = {
      {" as ", 0, as},
      {" as ", as + 1, std::string_view::npos},
      {"slots", 0, slots},
      {"slots", slots, slots},
      {"slots", slots + 1, std::string_view::npos},
      {"ss", 0, 20},
      {"x", 0, as + 4},
      {"", 7, 7},
      {"s", text.size(), std::string_view::npos},
      {"absent", 0, std::string_view::npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text(text, c.needle, c.from), c.expected) << c.needle << " from " << c.from;
    EXPECT_EQ(find_text(text, c.needle, c.from), std::string_view(text).find(c.needle, c.from))
        << c.needle << " from " << c.from;
  }
}

TEST(TokensBefore, PassesOverClosedGroupsAndComments) {
  const Read r("A.kt", "enum class Color(val rgb: Int /* ) */) : Base() {\n  RED(1),\n}\n");
  const Enclosure e = r.code.enclosure(r.at("RED"), 8);
  EXPECT_EQ(r.words(e.head), "enum class Color ( ) : Base ( )");
  const std::vector<Token> few = r.code.tokens_before(r.at("{\n  RED"), 3);
  EXPECT_EQ(r.words(few), ": Base ( )");
}

TEST(TokensBefore, MarksLineBreaksAndReadsLiteralsWhole) {
  const Read r("a.go", "x := \"a(b\"\n// note\ny {");
  const std::vector<Token> t = r.code.tokens_before(r.at("{"), 6);
  ASSERT_EQ(r.words(t), "x : = \"a(b\" y");
  EXPECT_EQ(t[3].kind, TokKind::literal);
  EXPECT_TRUE(t[4].line_break_before);
  EXPECT_FALSE(t[3].line_break_before);
}

// Groups are passed over by looking back from their closer where the code is
// not yet indexed, and by the bracket index where it is; both find the same
// opener, with unmatched and mismatched brackets, literals and comments, and
// groups longer than the look back.
TEST(TokensBefore, LookingBackAndTheIndexFindTheSameOpeners) {
  std::mt19937 random(7);
  const std::string_view pieces[] = {"(", ")",  "[",    "]",       "{",      "}",    "x",
                                     " ", "\n", "'(' ", "/* ) */", "// ]\n", "\"}\""};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const std::size_t count = round % 10 == 0 ? 3000 : 60;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const Read indexed("a.c", text);
    indexed.code.enclosure(text.size(), 0);  // indexes the whole text
    for (int q = 0; q < 20; ++q) {
      const std::size_t end = random() % (text.size() + 1);
      const Read fresh("a.c", text);
      ASSERT_EQ(fresh.words(fresh.code.tokens_before(end, 12)),
                indexed.words(indexed.code.tokens_before(end, 12)))
          << "round " << round << " end " << end;
    }
  }
}

// joined() never cuts a label inside a token.
TEST(Joined, CutsAtATokenBoundaryWithAnEllipsis) {
  const Read r("a.go",
               "t.Run(tt.name, func(t *testing.T) {\nitems map[string][]Item\nfunc helper(x int)\n"
               "type Server struct {\nx := a + b + c\nvar " +
                   std::string(50, 'w') + " = 1\nvar " + std::string(39, 'v') + "\xc3\xa9 = 1\n");
  struct Case {
    std::string line;
    std::size_t count;
    std::string stops;
    std::string want;
  };
  const Case cases[] = {
      {"t.Run", 5, "", "t.Run(tt…"},
      {"t.Run", 7, "", "t.Run(tt.name…"},
      {"items", 6, "{", "items map[string]…"},
      {"func helper", 2, "", "func helper"},  // a whole name: no mark
      {"type Server", 2, "[=", "type Server"},
      {"x :=", 7, "", "x := a + b…"},  // "+" dropped
      {"x :=", 6, "", "x := a + b"},
      {"x :=", 40, "", "x := a + b + c"},                       // the line ends: nothing cut
      {"t.Run", 40, "{", "t.Run(tt.name, func(t *testing.T)"},  // a stop: as it stands
      {"type Server", 40, "{", "type Server struct"},
      {"var w", 2, "", "var " + std::string(40, 'w').append("…")},
      {"var " + std::string(39, 'v'), 2, "", "var " + std::string(39, 'v').append("…")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + std::to_string(c.count));
    const std::vector<Token> tokens = r.code.tokens(r.at(c.line), 64);
    EXPECT_EQ(joined(r.code, tokens, 0, c.count, c.stops), c.want);
  }
}

}  // namespace
}  // namespace vouchline::grammar
