#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace placement {

// A failed check or a shared step that cannot go on. Thrown, and caught only
// at the boundary of a case, so nothing after the failing line runs.
struct Failure {
  std::string message;
  std::source_location where;
};

// Standard texts for taking a value out of an error outcome or out of an
// absent value when the step names no text of its own.
inline constexpr std::string_view kUnexpectedErrorText = "unexpected error result";
inline constexpr std::string_view kMissingValueText = "missing value";

// Ends the running case with `message`, reported at `where`.
[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

}  // namespace placement
