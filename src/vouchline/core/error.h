#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vouchline {

// What went wrong, where and why; turned into a message only at the edge.
struct Error {
  std::string kind;     // "manifest_error", "io_error", "usage_error", "internal_error"
  std::string where;    // "vouchline.toml:5:11", a path, or empty
  std::string message;  // the reason, without the kind or the place
  // Further errors found together with this one, in the order they are
  // reported (a manifest's problems, say), so that one run names them all.
  std::vector<Error> more = {};
};

// Renders an error as one diagnostic line: "<where>: <kind>: <message>";
// the errors in `more` are not included.
std::string describe(const Error& error);

// What an exception that reached a boundary (a worker thread's task, main)
// stands for: an "internal_error" at `where`, "out of memory" for
// std::bad_alloc, else "unexpected failure" and what the exception says.
Error error_from_exception(const std::exception_ptr& exception, std::string where);

// An "io_error" at `where` (a path, or empty) because of `why`.
Error io_error(std::string where, std::string why);

// An "io_error" at `where`: `what` failed, followed by the system's text for
// `err` ("cannot read directory: Permission denied").
Error io_error(std::string where, std::string_view what, int err);

// A value or the error that prevented it.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace vouchline
