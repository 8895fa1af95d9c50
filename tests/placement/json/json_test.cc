/*
 * Tests the JSON reader and accessors against expected values, kinds and error texts. The helper
 * read() turns any reading error into a recorded failure plus a null value, so each test keeps
 * going and the later checks see null. The cases cover chained lookups that never fail, equality
 * that depends on kind and spelling, number kinds, escape decoding, white space, exact error
 * positions, a seeded round trip through nlohmann's own writer, and nesting far beyond the depth
 * limit.
 */
#include "placement/json/json.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "placement/harness/render.h"

namespace placement {
namespace {

// Returns null after recording the failure, so a bad fixture shows its text and the error's
// description without stopping the test.
nlohmann::json read(std::string_view text) {
  auto outcome = read_document(text);
  if (auto* error = std::get_if<JsonError>(&outcome)) {
    ADD_FAILURE() << "cannot read " << text << ": " << describe(*error);
    return nullptr;
  }
  return std::get<nlohmann::json>(outcome);
}

TEST(Json, LookupsNeverFail) {
  const auto value = read(R"({"a": {"b": [10, {"c": 1}]}, "s": "x"})");
  EXPECT_EQ(debug(member(member(value, "a"), "b")),
            "Array [Number(10), Object {\"c\": Number(1)}]");
  EXPECT_TRUE(member(value, "missing").is_null());
  EXPECT_TRUE(member(member(value, "s"), "b").is_null());              // into a string
  EXPECT_TRUE(member(member(value, "missing"), "b").is_null());        // into null
  EXPECT_TRUE(element(member(member(value, "a"), "b"), 2).is_null());  // out of range
  EXPECT_TRUE(element(value, 0).is_null());                            // an object is no array
  // Walks a.b[1].c: the second element of b is the object whose c is the integer 1.
  EXPECT_TRUE(json_equals_integer(member(element(member(member(value, "a"), "b"), 1), "c"), 1));
}

struct EqualityCase {
  std::string_view json;
  bool equals_text_1;     // == "1"
  bool equals_integer_1;  // == 1
  bool equals_true;       // == true
};

TEST(Json, EqualityFollowsKindAndSpelling) {
  // Only a plain integer literal equals 1, only the quoted string equals "1", and only true equals
  // true. "-0" reads as integer zero, so it is not 1.
  const EqualityCase cases[] = {
      {"1", false, true, false},         {"1.0", false, false, false},
      {"1e0", false, false, false},      {"10e-1", false, false, false},
      {"\"1\"", true, false, false},     {"true", false, false, true},
      {"\"true\"", false, false, false}, {"null", false, false, false},
      {"[1]", false, false, false},      {"{\"1\": 1}", false, false, false},
      {"-0", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    const auto value = read(c.json);
    EXPECT_EQ(json_equals_text(value, "1"), c.equals_text_1);
    EXPECT_EQ(json_equals_integer(value, 1), c.equals_integer_1);
    EXPECT_EQ(json_equals_bool(value, true), c.equals_true);
  }
  EXPECT_TRUE(json_equals_integer(read("-0"), 0));
  EXPECT_TRUE(json_equals_integer(read("9223372036854775807"), INT64_MAX));
  EXPECT_TRUE(json_equals_integer(read("-9223372036854775808"), INT64_MIN));
  // Beyond the signed 64-bit range nothing matches, not even the wrapped value.
  EXPECT_FALSE(json_equals_integer(read("18446744073709551615"), -1));
  EXPECT_FALSE(json_equals_bool(read("false"), true));
  EXPECT_TRUE(json_equals_bool(read("false"), false));
  // Comparison is exact byte equality: neither a trailing space nor a change of case is forgiven.
  EXPECT_FALSE(json_equals_text(read("\"REQ-A-001 \""), "REQ-A-001"));
  EXPECT_FALSE(json_equals_text(read("\"req-a-001\""), "REQ-A-001"));
}

TEST(Json, ReadingAsText) {
  EXPECT_EQ(as_text(read("\"comment header\"")), std::optional<std::string_view>("comment header"));
  for (std::string_view other : {"null", "1", "true", "[\"a\"]", "{}"}) {
    EXPECT_FALSE(as_text(read(other)).has_value()) << other;
  }
}

TEST(Json, NumbersKeepTheirKind) {
  EXPECT_TRUE(read("5").is_number_integer());
  EXPECT_TRUE(read("5.0").is_number_float());
  EXPECT_TRUE(read("5e2").is_number_float());
  // Thirty digits overflow both strtoll and strtoull, so the literal falls back to a float.
  EXPECT_TRUE(read("123456789012345678901234567890").is_number_float());
  // The expected text keeps 5 and 5.0 apart, so a reader that merged the two kinds would fail
  // here.
  EXPECT_EQ(plain_json(read("[5, 5.0, -2, 0.5]")), "[5,5.0,-2,0.5]");
}

TEST(Json, StringsDecodeEscapes) {
  EXPECT_EQ(read(R"("a\"\\\/\b\f\n\r\t")").get<std::string>(), "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(read(R"("\u00e9\u2014")").get<std::string>(), "\xC3\xA9\xE2\x80\x94");
  EXPECT_EQ(read(R"("\ud83d\ude00")").get<std::string>(), "\xF0\x9F\x98\x80");
  // Raw UTF-8 in the input is kept exactly as written.
  EXPECT_EQ(read("\"\xEF\xBF\xBD\"").get<std::string>(), "\xEF\xBF\xBD");
}

TEST(Json, WhiteSpaceAroundOneDocument) {
  EXPECT_EQ(plain_json(read(" \t\r\n{\"findings\": []}\n")), R"({"findings":[]})");
  // With a repeated key, the later value wins.
  EXPECT_EQ(plain_json(read("{\"a\":1,\"a\":2}")), R"({"a":2})");
}

struct ErrorCase {
  std::string_view text;
  std::string_view description;
};

TEST(Json, ReadingErrorsNameReasonAndPlace) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"error: no manifest\n", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\nsummary: 0 findings\n", "trailing characters at line 2 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\"}", "expected `,` or `}` at line 1 column 9"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto outcome = read_document(c.text);
    // ASSERT stops at the first text that unexpectedly reads, since std::get below would otherwise
    // throw.
    ASSERT_TRUE(std::holds_alternative<JsonError>(outcome));
    EXPECT_EQ(describe(std::get<JsonError>(outcome)), c.description);
  }
}

// Documents written by nlohmann's own writer, pretty and compact, read back to
// the same value and kinds: integers stay integers, floats stay floats.
TEST(Json, ReadsBackWhatAWellKnownWriterWrites) {
  // A fixed seed makes every run of the test generate the same 2000 documents.
  std::mt19937_64 random(20261212);
  // Pieces include quote, backslash and control bytes, which the writer has to escape, and
  // multi-byte UTF-8 sequences.
  const std::string alphabet[] = {"a",
                                  "Z",
                                  "0",
                                  " ",
                                  "\"",
                                  "\\",
                                  "/",
                                  "\n",
                                  "\t",
                                  "\x01",
                                  "\x1f",
                                  "\x7f",
                                  "\xc3\xa9",
                                  "\xe2\x80\x94",
                                  "\xf0\x9f\x98\x80"};
  const auto text = [&] {
    std::string out;
    // Strings hold zero to seven pieces, so empty keys and empty values occur too.
    for (std::size_t n = random() % 8; n > 0; --n) out += alphabet[random() % std::size(alphabet)];
    return out;
  };
  std::function<nlohmann::json(int)> value = [&](int depth) -> nlohmann::json {
    // Below depth 4 all nine kinds may appear, and from depth 4 only the six scalar kinds, so
    // containers nest at most four deep.
    switch (random() % (depth < 4 ? 9 : 6)) {
      case 0:
        return nullptr;
      case 1:
        return random() % 2 == 0;
      case 2:
        return static_cast<std::int64_t>(random());
      case 3:
        // Within two of UINT64_MAX, so always above INT64_MAX and stored unsigned.
        return std::numeric_limits<std::uint64_t>::max() - random() % 3;
      case 4:
        // A whole number of at most 50000 in size, scaled by a power of two from -40 to 39, is
        // exact in a double. Integral results such as 1024.0 check that floats stay floats.
        return std::ldexp(static_cast<double>(random() % 100000) - 50000.0,
                          static_cast<int>(random() % 80) - 40);
      case 5:
        return text();
      case 6:
      case 7: {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t n = random() % 4; n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t n = random() % 4; n > 0; --n) object[text()] = value(depth + 1);
        return object;
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    const nlohmann::json original = value(0);
    // -1 writes compact text and 2 writes pretty text with newlines and indentation, so white
    // space between tokens gets read as well.
    for (const int indent : {-1, 2}) {
      const std::string written = original.dump(indent);
      SCOPED_TRACE(written);
      const nlohmann::json back = read(written);
      // Dumps are compared instead of values because nlohmann's equality treats 5 and 5.0 as
      // equal, while the dump keeps the kind visible.
      EXPECT_EQ(back.dump(), original.dump());
    }
  }
}

TEST(Json, DeepNestingIsAnErrorNotACrash) {
  // Without the depth limit each bracket would add a recursive call; here reading stops at the
  // 129th bracket.
  const std::string deep(100000, '[');
  auto outcome = read_document(deep);
  ASSERT_TRUE(std::holds_alternative<JsonError>(outcome));
  EXPECT_EQ(std::get<JsonError>(outcome).reason, "recursion limit exceeded");
}

}  // namespace
}  // namespace placement
