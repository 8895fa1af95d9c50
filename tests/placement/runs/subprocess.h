#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace placement {

// A program that ran to its end, with everything it wrote.
struct Finished {
  std::optional<std::int32_t> exit_code;  // absent when a signal ended it
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Why a launch gave no `Finished`: the step that failed and the system's
// error (code 0 for the wait bound, which is no system error).
struct LaunchError {
  enum class Step { spawn, read, wait, timeout };
  Step step;
  int code = 0;
  std::string message;
};

// "<message> (os error N)", or for the wait bound the message alone.
std::string describe(const LaunchError& error);
std::string debug_value(const LaunchError& error);

// Runs `exe` (an absolute path, no shell, no search path) with `args` after
// argv[0], in `cwd`, with this process's environment, standard input from
// /dev/null and both outputs read through pipes at the same time. The child
// runs in a process group of its own, killed with SIGKILL when the child
// ends or is still running at `timeout`; outputs held open past the child's
// end by a process outside that group are read for two seconds more at most.
// Returns only after the child has been reaped. Safe to call from several
// threads. From the first call on, SIGINT, SIGTERM and SIGHUP (those not
// ignored) kill the groups of every child still running, then end this
// process with the same signal.
std::variant<Finished, LaunchError> launch(const std::string& exe,
                                           const std::vector<std::string>& args,
                                           const std::filesystem::path& cwd,
                                           std::chrono::milliseconds timeout);

}  // namespace placement
