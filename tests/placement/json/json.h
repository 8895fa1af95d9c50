#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace placement {

// Member `key` of an object; null when `value` is not an object or lacks it.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key);

// Element `index` of an array; null when `value` is not an array or is too short.
const nlohmann::json& element(const nlohmann::json& value, std::size_t index);

// True only for a JSON string holding exactly `text`.
bool json_equals_text(const nlohmann::json& value, std::string_view text);

// True only for a number written without fraction or exponent whose value,
// within the signed 64-bit range, is `number`.
bool json_equals_integer(const nlohmann::json& value, std::int64_t number);

// True only for the JSON boolean `flag`.
bool json_equals_bool(const nlohmann::json& value, bool flag);

// The text of a JSON string; absent for any other kind of value.
std::optional<std::string_view> as_text(const nlohmann::json& value);

// Why a text is not one JSON document, and where reading stopped (line from
// 1, column counted in bytes from 1; 0 when the line has no byte yet).
struct JsonError {
  std::string reason;
  std::size_t line = 0;
  std::size_t column = 0;
};

// "<reason> at line L column C".
std::string describe(const JsonError& error);
std::string debug_value(const JsonError& error);

// Reads exactly one JSON document, white space allowed around it. Integers
// written without fraction or exponent stay integers; the rest are floats.
std::variant<nlohmann::json, JsonError> read_document(std::string_view text);

}  // namespace placement
