/*
 * Checks decode_marked_text two ways: a table of byte inputs, each paired with the UTF-8 it should
 * decode to or with nothing when no mark leads it, and a round trip in which a test helper encodes
 * one text in each of the four wide forms and the decoder must return it unchanged. Inputs holding
 * NUL bytes go through the bytes helper, so a NUL inside a literal does not cut it short.
 */
#include "vouchline/lex/text_decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/wide_text.h"

namespace vouchline {
namespace {

using test_support::encode_wide;
using test_support::WideForm;

// Literals with NUL bytes inside them, but not the one that ends them.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the NUL the compiler appends, so N - 1 keeps every written byte and drops only that
  // one; bytes("A\0B\0") has N = 5 and gives four bytes.
  return std::string(text, N - 1);
}

const std::string kFffd = "\xEF\xBF\xBD";
const std::string kClef = "\xF0\x9D\x84\x9E";  // U+1D11E, past the basic plane

struct DecodeCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;  // nothing: scanned as bytes
};

// Two traces. In "two highs then a low", the first high surrogate is followed by another high
// rather than a low, so it becomes one replacement and the second high pairs with the low. In
// "high surrogate and one byte at the end", the high has a single byte after it, so both are taken
// as one incomplete pair and give one replacement, not two.
TEST(DecodeMarkedText, EachMarkDecodesAndMalformedUnitsBecomeReplacements) {
  const DecodeCase cases[] = {
      {"no mark", "ab", std::nullopt},
      {"UTF-16 without a mark", bytes("A\0B\0"), std::nullopt},
      {"UTF-8 mark (handled by the scanner)",
       "\xEF\xBB\xBF"
       "ab",
       std::nullopt},
      {"a mark's first byte only", "\xFF", std::nullopt},
      {"UTF-16LE",
       bytes("\xFF\xFE"
             "A\0\xE9\0\xAC\x20"),
       "A\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16BE", bytes("\xFE\xFF\0A\0\xE9\x20\xAC"), "A\xC3\xA9\xE2\x82\xAC"},
      {"UTF-16LE pair", bytes("\xFF\xFE\x34\xD8\x1E\xDD"), kClef},
      {"UTF-16BE pair", bytes("\xFE\xFF\xD8\x34\xDD\x1E"), kClef},
      {"UTF-32LE",
       bytes("\xFF\xFE\0\0"
             "A\0\0\0\x1E\xD1\x01\0"),
       "A" + kClef},
      {"UTF-32BE", bytes("\0\0\xFE\xFF\0\0\0A\0\x01\xD1\x1E"), "A" + kClef},
      {"mark alone", "\xFF\xFE", ""},
      {"a second mark is a character", "\xFE\xFF\xFE\xFF", "\xEF\xBB\xBF"},
      {"NUL characters stay", bytes("\xFE\xFF\0\0\0A"), bytes("\0A")},
      {"lone high surrogate",
       bytes("\xFF\xFE\x34\xD8"
             "A\0"),
       kFffd + "A"},
      {"lone low surrogate",
       bytes("\xFF\xFE\x1E\xDD"
             "A\0"),
       kFffd + "A"},
      {"high surrogate at the end",
       bytes("\xFF\xFE"
             "A\0\x34\xD8"),
       "A" + kFffd},
      {"two highs then a low", bytes("\xFF\xFE\x34\xD8\x34\xD8\x1E\xDD"), kFffd + kClef},
      {"odd byte at the end",
       bytes("\xFE\xFF\0A"
             "B"),
       "A" + kFffd},
      {"high surrogate and one byte at the end", bytes("\xFE\xFF\xD8\x34\xDD"), kFffd},
      {"UTF-32 past U+10FFFF", bytes("\0\0\xFE\xFF\0\x11\0\0\0\0\0A"), kFffd + "A"},
      {"UTF-32 surrogate", bytes("\xFF\xFE\0\0\0\xD8\0\0"), kFffd},
      {"UTF-32 with three bytes over",
       bytes("\xFF\xFE\0\0"
             "A\0\0\0B\0\0"),
       "A" + kFffd},
      // FF FE 00 00 is UTF-32LE's mark even when UTF-16LE with a NUL first was meant.
      {"FF FE 00 00 is UTF-32LE",
       bytes("\xFF\xFE\0\0"
             "A\0\0\0"),
       "A"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals checks presence as well as content, so a case that expects nothing fails
    // even if the decoder returns an empty string, as "mark alone" does.
    EXPECT_EQ(decode_marked_text(c.input), c.expected);
  }
}

TEST(DecodeMarkedText, EveryFormGivesBackTheTextItEncodes) {
  // ASCII, two-, three- and four-byte UTF-8, the last character before the
  // surrogates and the first after them, and the highest code point.
  const std::string text = "// [impl->A] caf\xC3\xA9 \xE2\x82\xAC " + kClef +
                           " \xED\x9F\xBF\xEE\x80\x80 \xF4\x8F\xBF\xBF\r\nend";
  for (WideForm form :
       {WideForm::utf16le, WideForm::utf16be, WideForm::utf32le, WideForm::utf32be}) {
    SCOPED_TRACE(std::string(test_support::form_name(form)));
    // Each check passes only if encode_wide's output starts with the mark for its form, since
    // unmarked bytes decode to nothing.
    EXPECT_EQ(decode_marked_text(encode_wide(form, text)), text);
  }
}

}  // namespace
}  // namespace vouchline
