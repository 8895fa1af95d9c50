#pragma once

#include <concepts>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "placement/harness/failure.h"
#include "placement/harness/render.h"
#include "placement/json/json.h"

namespace placement {

// A custom failure message with "{}" placeholders, checked at compile time,
// together with the place of the check that carries it.
template <class... Args>
struct Message {
  template <class Text>
  requires std::convertible_to<const Text&, std::string_view>
  consteval Message(const Text& text,  // NOLINT(google-explicit-constructor)
                    std::source_location here = std::source_location::current())
      : format(text), where(here) {}

  fmt::format_string<Args...> format;
  std::source_location where;
};

// Keeps `Args` deduced from the values alone, not from the message.
template <class... Args>
using MessageFor = Message<std::type_identity_t<Args>...>;

// Whether an observed value equals an expected one: JSON values follow the
// suite's JSON rules, whole numbers compare by value across types.
template <class L, class R>
bool values_equal(const L& left, const R& right) {
  if constexpr (std::is_same_v<L, nlohmann::json>) {
    if constexpr (std::is_same_v<R, bool>) {
      return json_equals_bool(left, right);
    } else if constexpr (std::is_integral_v<R>) {
      return json_equals_integer(left, static_cast<std::int64_t>(right));
    } else {
      return json_equals_text(left, std::string_view(right));
    }
  } else if constexpr (std::is_integral_v<L> && std::is_integral_v<R> && !std::is_same_v<L, bool> &&
                       !std::is_same_v<R, bool>) {
    return std::cmp_equal(left, right);
  } else {
    return left == right;
  }
}

namespace detail {
std::string comparison_report(std::string_view op, std::optional<std::string_view> custom,
                              const std::string& left, const std::string& right);
}

// Equality check: fails with "assertion `left == right` failed" and both sides.
template <class L, class R>
void check_eq(const L& left, const R& right,
              std::source_location where = std::source_location::current()) {
  if (!values_equal(left, right)) {
    fail(detail::comparison_report("==", std::nullopt, debug(left), debug(right)), where);
  }
}

template <class L, class R, class... Args>
void check_eq(const L& left, const R& right, MessageFor<Args...> message, Args&&... args) {
  if (!values_equal(left, right)) {
    fail(detail::comparison_report("==", fmt::format(message.format, std::forward<Args>(args)...),
                                   debug(left), debug(right)),
         message.where);
  }
}

// Inequality check: fails with "assertion `left != right` failed" when equal.
template <class L, class R>
void check_ne(const L& left, const R& right,
              std::source_location where = std::source_location::current()) {
  if (values_equal(left, right)) {
    fail(detail::comparison_report("!=", std::nullopt, debug(left), debug(right)), where);
  }
}

template <class L, class R, class... Args>
void check_ne(const L& left, const R& right, MessageFor<Args...> message, Args&&... args) {
  if (values_equal(left, right)) {
    fail(detail::comparison_report("!=", fmt::format(message.format, std::forward<Args>(args)...),
                                   debug(left), debug(right)),
         message.where);
  }
}

// Condition check with a custom message; the arguments are formatted only
// when the condition is false.
template <class... Args>
void check(bool holds, MessageFor<Args...> message, Args&&... args) {
  if (!holds) fail(fmt::format(message.format, std::forward<Args>(args)...), message.where);
}

// Condition check without a custom message: fails with "assertion failed: "
// and the condition's own text.
void check_condition(bool holds, std::string_view condition_text,
                     std::source_location where = std::source_location::current());

// Condition check whose message is computed by `make_message` only on failure.
template <class MakeMessage>
requires std::invocable<MakeMessage&>
void check_lazy(bool holds, MakeMessage make_message,
                std::source_location where = std::source_location::current()) {
  if (!holds) fail(std::string(make_message()), where);
}

// Takes the value out of a value-or-error outcome; an error fails with the
// standard text (or `custom`), ": " and the error in debug form.
template <class T, class E>
T take_ok(std::variant<T, E> outcome, std::string_view custom = {},
          std::source_location where = std::source_location::current()) {
  if (auto* error = std::get_if<E>(&outcome)) {
    const std::string_view text = custom.empty() ? kUnexpectedErrorText : custom;
    fail(std::string(text) + ": " + debug(*error), where);
  }
  return std::get<T>(std::move(outcome));
}

// Takes a value that may be absent; absence fails with the standard text
// for a missing value, or with `custom` alone.
template <class T>
T take_some(std::optional<T> value, std::string_view custom = {},
            std::source_location where = std::source_location::current()) {
  if (!value) fail(std::string(custom.empty() ? kMissingValueText : custom), where);
  return *std::move(value);
}

}  // namespace placement
