#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"

namespace vouchline {

// The errors several threads meet while walking or reading files. An error
// that cannot even be recorded (no memory left to hold it) is not lost: the
// run still fails, with a plain "out of memory".
class ErrorLog {
 public:
  // Keeps `error`; may throw when memory runs out, like any allocation.
  void add(Error error);

  // Keeps the exception being handled as an internal error at `where`
  // (error_from_exception). Never throws: when even that fails, the log
  // remembers that an error was lost.
  void add_current_exception(std::string_view where) noexcept;

  // The error whose place (then message) sorts first, so the outcome does
  // not depend on timing; a lost error counts as an "internal_error: out of
  // memory" with no place, which sorts first. Nothing when no error was met.
  std::optional<Error> first();

 private:
  std::mutex mutex_;
  std::vector<Error> errors_;
  std::atomic<bool> lost_ = false;
};

}  // namespace vouchline
