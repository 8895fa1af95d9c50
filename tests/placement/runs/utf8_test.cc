/*
 * A table of byte inputs and the expected output of `decode_utf8_lossy`, compared through
 * `debug_text` and labelled by case name. Each invalid maximal subpart must become exactly one
 * U+FFFD. For example, E2 80 followed by "z" gives one replacement and then "z". E0 80 AF gives
 * three, because E0 needs a second byte of A0..BF: the lead stands alone, and each following byte
 * is a stray continuation.
 */
#include "placement/runs/utf8.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "placement/harness/render.h"

namespace placement {
namespace {

constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD

struct DecodeCase {
  std::string_view name;
  std::string_view bytes;
  std::string expected;
};

TEST(Utf8, EachInvalidSequenceBecomesOneReplacement) {
  const std::string r(R);
  const DecodeCase cases[] = {
      {"ascii", "plain {}\n", "plain {}\n"},
      {"valid multibyte", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"replacement char kept", R, r},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"two continuations", "\x80\xBF", r + r},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", r + r + r + r},
      {"overlong two-byte", "\xC0\xAF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"overlong four-byte", "\xF0\x80\x80\xAF", r + r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"truncated three-byte then ascii", "\xE2\x80z", r + "z"},
      {"truncated four-byte at end", "\xF0\x9F\x98", r},
      {"truncated two-byte at end", "ok\xC3", "ok" + r},
      {"truncated then valid", "\xE2\x80\xC3\xA9", r + "\xC3\xA9"},
      {"max code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"nul kept", std::string_view("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(debug_text(decode_utf8_lossy(c.bytes)), debug_text(c.expected));
  }
}

}  // namespace
}  // namespace placement
