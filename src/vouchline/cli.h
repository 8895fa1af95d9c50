#pragma once

#include <string>
#include <variant>

#include "vouchline/check.h"

namespace vouchline {

inline constexpr int kExitPass = 0;      // nothing fails
inline constexpr int kExitFindings = 1;  // a finding fails the run
inline constexpr int kExitError = 2;     // usage, manifest or input/output error

// What `vouchline check` was asked to do.
struct Invocation {
  bool json = false;
  CheckOptions check;
};

// Text for standard output and standard error, and the process exit code.
struct Outcome {
  std::string out;
  std::string err;
  int exit_code = kExitPass;
};

// Turns the command line into an invocation, or into the outcome of --help,
// --version or a usage error (exit 2, message on standard error).
std::variant<Invocation, Outcome> parse_command_line(int argc, const char* const* argv);

// Runs the check and renders the report. Findings give exit 1; errors give
// exit 2 with a diagnostic line and nothing on standard output.
Outcome run(const Invocation& invocation);

}  // namespace vouchline
