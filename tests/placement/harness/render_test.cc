/*
 * Table-driven tests of the debug and plain renderings: each case pairs an input with its exact
 * expected output, and SCOPED_TRACE names the input when the two differ.
 */
#include "placement/harness/render.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace placement {
namespace {

struct TextCase {
  std::string_view input;
  std::string_view debug;
};

TEST(Render, TextDebugForm) {
  const TextCase cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"l1\nl2\r\tend", R"("l1\nl2\r\tend")"},
      {std::string_view("nul\0x", 5), R"("nul\0x")"},
      {"esc\x1b[0m", R"("esc\u{1b}[0m")"},
      {"bell\x07 del\x7f", R"("bell\u{7} del\u{7f}")"},
      {"c1 \xC2\x85", R"("c1 \u{85}")"},
      {"bad \xEF\xBF\xBD kept", "\"bad \xEF\xBF\xBD kept\""},
      {"dash \xE2\x80\x94 and \xC3\xA9", "\"dash \xE2\x80\x94 and \xC3\xA9\""},
      {"it's", R"("it's")"},
      {"stage=unit", R"("stage=unit")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(debug_text(c.input), c.debug);
  }
}

TEST(Render, DebugOfScalarsOptionalsAndLists) {
  EXPECT_EQ(debug(std::optional<std::int32_t>(1)), "Some(1)");
  EXPECT_EQ(debug(std::optional<std::int32_t>(-3)), "Some(-3)");
  EXPECT_EQ(debug(std::optional<std::int32_t>()), "None");
  EXPECT_EQ(debug(std::size_t{2}), "2");
  EXPECT_EQ(debug(5), "5");
  EXPECT_EQ(debug(true), "true");
  EXPECT_EQ(debug(std::string_view("x")), "\"x\"");
  EXPECT_EQ(debug(std::vector<std::string_view>{}), "[]");
  // Lists render each element through debug, so the strings inside them gain quotes and escapes.
  EXPECT_EQ(debug(std::vector<std::string_view>{"misplaced_tag"}), "[\"misplaced_tag\"]");
  EXPECT_EQ(debug(std::vector<std::string_view>{"a", "b\n"}), "[\"a\", \"b\\n\"]");
}

struct JsonCase {
  std::string_view json;
  std::string_view debug;
  std::string_view plain;
};

TEST(Render, JsonDebugAndPlainForms) {
  const JsonCase cases[] = {
      {"null", "Null", "null"},
      {"true", "Bool(true)", "true"},
      {"false", "Bool(false)", "false"},
      {"1", "Number(1)", "1"},
      {"-7", "Number(-7)", "-7"},
      {"18446744073709551615", "Number(18446744073709551615)", "18446744073709551615"},
      {"1.0", "Number(1.0)", "1.0"},
      {"2.5", "Number(2.5)", "2.5"},
      {"\"x\"", "String(\"x\")", "\"x\""},
      {R"("a\"b\n")", R"(String("a\"b\n"))", R"("a\"b\n")"},
      {"[]", "Array []", "[]"},
      {"[1, \"a\", null]", "Array [Number(1), String(\"a\"), Null]", "[1,\"a\",null]"},
      {"{}", "Object {}", "{}"},
      {R"({"b": 1, "a": [true], "B": {}})",
       R"(Object {"B": Object {}, "a": Array [Bool(true)], "b": Number(1)})",
       R"({"B":{},"a":[true],"b":1})"},
      {R"({"code": "misplaced_tag", "line": 5})",
       R"(Object {"code": String("misplaced_tag"), "line": Number(5)})",
       R"({"code":"misplaced_tag","line":5})"},
      {"\"caf\xC3\xA9 \\u001b\"", "String(\"caf\xC3\xA9 \\u{1b}\")", "\"caf\xC3\xA9 \\u001b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    const auto value = nlohmann::json::parse(c.json);
    EXPECT_EQ(debug_json(value), c.debug);
    // debug on a json value goes to debug_json, so both must give the same text.
    EXPECT_EQ(debug(value), c.debug);
    EXPECT_EQ(plain_json(value), c.plain);
  }
}

TEST(Render, ListOfFindingReferencesShowsEachObject) {
  const auto report = nlohmann::json::parse(R"([{"line": 1}, {"line": 5}])");
  // Each reference_wrapper is unwrapped before the range branch is tried, and the json inside it
  // then takes the typed JSON form.
  std::vector<std::reference_wrapper<const nlohmann::json>> list = {report[0], report[1]};
  EXPECT_EQ(debug(list), "[Object {\"line\": Number(1)}, Object {\"line\": Number(5)}]");
}

}  // namespace
}  // namespace placement
