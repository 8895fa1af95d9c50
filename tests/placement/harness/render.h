#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace placement {

// Debug form of a text: in double quotes, with `"`, `\` and control
// characters escaped (\n, \r, \t, \0, otherwise \u{hex}).
std::string debug_text(std::string_view text);

// Debug form of a JSON value: Null, Bool(true), Number(1), String("x"),
// Array [...], Object {"k": ...} with keys in ascending byte order.
std::string debug_json(const nlohmann::json& value);

// Plain form of a JSON value: its compact JSON text.
std::string plain_json(const nlohmann::json& value);

namespace detail {
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_reference_wrapper = false;
template <class T>
inline constexpr bool is_reference_wrapper<std::reference_wrapper<T>> = true;
}  // namespace detail

// Debug form of any value the checks compare: texts, whole numbers, booleans,
// optionals (Some(x) / None), lists, JSON values, and types that provide a
// `debug_value` found by argument-dependent lookup.
template <class T>
std::string debug(const T& value) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return debug_json(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return debug_text(value);
  } else if constexpr (detail::is_optional<T>) {
    return value ? "Some(" + debug(*value) + ")" : std::string("None");
  } else if constexpr (detail::is_reference_wrapper<T>) {
    return debug(value.get());
  } else if constexpr (std::ranges::input_range<T>) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      out += debug(item);
    }
    return out + "]";
  } else {
    return debug_value(value);
  }
}

}  // namespace placement
