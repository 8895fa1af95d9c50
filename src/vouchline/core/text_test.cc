#include "vouchline/core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vouchline {
namespace {

constexpr std::string_view kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, StepsOverCharactersAndTheLongestBrokenStartOfASequence) {
  struct Row {
    std::string text;
    std::int32_t code_point;
    std::size_t length;
  };
  const Row rows[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\xAE", 0x202E, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", -1, 1},              // a continuation byte alone
      {"\xC0\xAF", -1, 1},          // overlong: C0 and C1 start nothing
      {"\xE0\x80\x80", -1, 1},      // overlong three-byte form
      {"\xED\xA0\x80", -1, 1},      // a surrogate
      {"\xF4\x90\x80\x80", -1, 1},  // past U+10FFFF
      {"\xF5\x80", -1, 1},
      {"\xFF", -1, 1},
      {"\xE2\x82", -1, 2},  // cut off by the end
      {"\xE2\x82"
       "A",
       -1, 2},  // broken by a letter
      {"\xF0\x9F\x98"
       "A",
       -1, 3},  // the letter starts the next step
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Utf8Step step = next_utf8(row.text, 0);
    EXPECT_EQ(step.code_point, row.code_point);
    EXPECT_EQ(step.length, row.length);
    EXPECT_EQ(valid_utf8(row.text), row.code_point >= 0);
  }
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_FALSE(valid_utf8("caf\xC3\xA9 \xC3"));
}

TEST(Utf8, APrefixEndsBeforeTheCharacterItWouldCut) {
  struct Row {
    std::string_view text;
    std::size_t max;
    std::string_view prefix;
  };
  const Row rows[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"", 4, ""},
      {"a\xC3\xA9"
       "b",
       2, "a"},  // the cut would split the é
      {"a\xC3\xA9"
       "b",
       3, "a\xC3\xA9"},              // the é fits whole
      {"\xF0\x9F\x98\x80x", 3, ""},  // nothing fits before a four-byte character
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"ab\x80\x80", 3, "a"},  // stray continuation bytes take the byte before them
      {"a\xC3", 1, "a"},       // a lead byte starts a character even when cut off
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(row.max));
    EXPECT_EQ(utf8_prefix(row.text, row.max), row.prefix);
  }
}

std::string json(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonString, EscapesQuotesControlsAndRepairsEachBrokenSequenceOnce) {
  struct Row {
    std::string text;
    std::string written;
  };
  const Row rows[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x1b\x1f\x7f", 4), "\"\\u0000\\u001b\\u001f\x7f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xFF\xFE", "\"" + std::string(kBad) + std::string(kBad) + "\""},
      {"\xE2\x82"
       "A",
       "\"" + std::string(kBad) + "A\""},
      {"end\xF0\x9F\x98", "\"end" + std::string(kBad) + "\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(json(row.text), row.written);
  }
}

// Every string of up to three bytes drawn from the bytes that decide
// escaping and repair is written as the JSON library writes it, and parses
// back to itself where it was valid UTF-8.
TEST(JsonString, AgreesWithTheJsonLibraryOnEveryShortString) {
  const std::string alphabet(
      "\x00\x08\x0a\x1f\x20\"\\a\x7f\x80\x9f\xa0\xbf\xc0\xc2\xdf\xe0\xe2\xed\xf0\xf4\xf5\xff", 23);
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1, begin = 0; length <= 3; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  for (const std::string& text : texts) {
    const std::string expected =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ASSERT_EQ(json(text), expected)
        << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    if (valid_utf8(text)) {
      EXPECT_EQ(nlohmann::json::parse(json(text)), text);
    }
  }
}

TEST(HtmlText, RepairsEachByteOfABrokenSequenceWhereJsonRepairsItOnce) {
  struct Row {
    std::string text;
    std::size_t html_marks;
    std::size_t json_marks;
  };
  const Row rows[] = {
      {"\xE2\x82"
       "A",
       2, 1},
      {"\xF0\x9F\x98", 3, 1},
      {"\xC0\xAF", 2, 2},
      {"\xC3\xA9", 0, 0},
  };
  auto count = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find(kBad); at != std::string::npos; at = text.find(kBad, at + 1))
      ++n;
    return n;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(count(html_text(row.text)), row.html_marks);
    EXPECT_EQ(count(json(row.text)), row.json_marks);
  }
}

TEST(Printable, ShowsControlsEscapedAndLeavesOtherBytes) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"a\x1b[31mb\n", "a\\x1b[31mb\\x0a"},     {"del\x7f", "del\\x7f"},
      {"c1\xC2\x9B", "c1\\xc2\\x9b"},           {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"}, {"end\xC2", "end\xC2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(printable(row.text), row.shown);
  }
}

// double_quoted() leaves control characters to printable() on the whole line, so a
// command-line word reads "\x0a"; toml_quoted() writes them as TOML would, so
// a manifest value reads "\n" as its author wrote it.
TEST(Quoting, BothEscapeQuotesAndDifferOnlyInControlCharacters) {
  struct Row {
    std::string text;
    std::string double_quoted;
    std::string toml_quoted;
  };
  const Row rows[] = {
      {"", "\"\"", "\"\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\"", "\"say \\\"hi\\\" \\\\o/\""},
      {"a\nb\tc\rd", "\"a\nb\tc\rd\"", "\"a\\nb\\tc\\rd\""},
      {"\x01\x7f", "\"\x01\x7f\"", "\"\\u0001\\u007F\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(double_quoted(row.text), row.double_quoted);
    EXPECT_EQ(toml_quoted(row.text), row.toml_quoted);
  }
  EXPECT_EQ(toml_escaped("\"a\\b\"\n"), "\"a\\b\"\\n");
}

TEST(RequirementIds, TaggableIdsStartWithALetterOrDigitAndHoldOnlyIdCharacters) {
  struct Row {
    std::string_view id;
    bool taggable;
  };
  const Row rows[] = {
      {"REQ-A-001", true}, {"r1", true},     {"1.2:3_x", true}, {"", false},
      {"-REQ", false},     {"REQ A", false}, {"REQ]", false},   {"caf\xC3\xA9", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(is_taggable_id(row.id), row.taggable);
  }
}

}  // namespace
}  // namespace vouchline
