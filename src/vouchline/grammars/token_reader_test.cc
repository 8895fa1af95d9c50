// The questions every language's reader asks of a few tokens: what stands at
// an index, which punctuation stands together, and where groups and angle
// brackets end.

#include "vouchline/grammars/token_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/lex/lexer.h"

namespace vouchline::grammar {
namespace {

constexpr std::array<std::string_view, 1> kSlashSlash = {"//"};
constexpr std::array<Quote, 1> kDouble = {Quote{.open = "\"", .close = "\"", .multiline = false}};
constexpr Syntax kSyntax = {.line_comments = kSlashSlash, .quotes = kDouble};

// A text read as code, with every token of it.
struct Read {
  std::string text;
  std::vector<Span> spans;
  Code code;
  TokenReader r;

  explicit Read(std::string_view source)
      : text(source), spans(lex(kSyntax, text)), code(text, spans), r{code, code.tokens(0, 64)} {}
};

TEST(TokenReader, TellsWordsPunctuationAndLiteralsApart) {
  const Read x("run(\"a\", b) // note\n=> x");
  const TokenReader& r = x.r;
  EXPECT_EQ(r.word(0), "run");
  EXPECT_TRUE(r.is(0, "run"));
  EXPECT_FALSE(r.is(0, ""));
  EXPECT_EQ(r.word(1), "");
  EXPECT_TRUE(r.punct(1, '('));
  EXPECT_FALSE(r.punct(0, '('));
  EXPECT_TRUE(r.literal(2));
  EXPECT_FALSE(r.literal(3));
  EXPECT_EQ(r.word(4), "b");
  // The comment is left out; the line break before "=" is noted.
  EXPECT_TRUE(r.punct(6, '='));
  EXPECT_TRUE(r.t[6].line_break_before);
  EXPECT_FALSE(r.ran_out);
}

TEST(TokenReader, NotesAQuestionPastTheLastToken) {
  const Read x("a b");
  EXPECT_TRUE(x.r.has(1));
  EXPECT_FALSE(x.r.ran_out);
  EXPECT_EQ(x.r.word(2), "");
  EXPECT_TRUE(x.r.ran_out);
  const Read y("a");
  EXPECT_FALSE(y.r.punct(5, ';'));
  EXPECT_TRUE(y.r.ran_out);
}

TEST(TokenReader, PairsOnlyPunctuationThatTouches) {
  const Read x("a => b = > c::d e: :f");
  const TokenReader& r = x.r;
  EXPECT_TRUE(r.arrow(1));
  EXPECT_FALSE(r.arrow(4));  // "= >"
  EXPECT_FALSE(r.arrow(0));
  EXPECT_TRUE(r.scope(7));
  EXPECT_FALSE(r.scope(11));  // ": :"
  EXPECT_TRUE(r.pair(7, ':', ':'));
  EXPECT_FALSE(r.pair(7, ':', '>'));
  EXPECT_TRUE(r.attached(8));
  EXPECT_FALSE(r.attached(3));
  EXPECT_FALSE(r.attached(0));
}

TEST(TokenReader, PassesBracketGroupsOfEveryKindWhole) {
  struct Case {
    std::string_view code;
    std::size_t open;
    std::size_t past;
  };
  const Case cases[] = {
      {"f(a, b) c", 1, 6},  {"f(a[1], {x}) c", 1, 11},
      {"x [(a)] y", 1, 6},  {"f(a, b", 1, 5},  // unclosed: the end
      {"f(\")\") c", 1, 4},                    // a literal's bracket counts for nothing
  };
  for (const Case& c : cases) {
    const Read x(c.code);
    EXPECT_EQ(x.r.past_group(c.open), c.past) << c.code;
  }
}

TEST(TokenReader, PassesAngleBracketsOrStopsWhereTheyCannotContinue) {
  struct Case {
    std::string_view code;
    std::string_view stops;
    std::size_t past;
    bool closed;
  };
  const Case cases[] = {
      {"<a, b> c", ";{}", 5, true},
      {"<a<b>> c", ";{}", 6, true},
      {"<f(a > b)> c", ";{}", 8, true},  // ">" inside a group is passed over
      {"<a[>]> c", ";{}", 6, true},
      {"<a; b> c", ";{}", 2, false},  // stopped at ";"
      {"<a = b> c", ";{}", 5, true},
      {"<a = b> c", ";{}=", 2, false},  // "=" stops only when asked
      {"<a, b", ";{}", 4, false},       // ran out: the end
  };
  for (const Case& c : cases) {
    const Read x(c.code);
    bool closed = !c.closed;
    EXPECT_EQ(x.r.past_angles(0, c.stops, &closed), c.past) << c.code;
    EXPECT_EQ(closed, c.closed) << c.code;
  }
}

TEST(TokenReader, ReadsADottedNameAfterAnAt) {
  const Read x("@a.b.Test(x) @ (");
  std::string_view name;
  EXPECT_EQ(x.r.past_dotted_name(0, &name), 6u);
  EXPECT_EQ(name, "Test");
  name = "unset";
  EXPECT_EQ(x.r.past_dotted_name(9, &name), 9u);
  EXPECT_EQ(name, "unset");
}

TEST(TokenReader, ShowsAStatementUpToItsEnd) {
  const Read x("int  x = 1; y\nif (a) {");
  EXPECT_EQ(x.r.statement(0), "int x = 1");
  EXPECT_EQ(x.r.statement(5), "y");
  EXPECT_EQ(x.r.statement(6), "if (a)");
  EXPECT_EQ(x.r.line(0, 3), "int x…");  // cut short: the "=" dropped
}

}  // namespace
}  // namespace vouchline::grammar
