#pragma once

#include <optional>
#include <string>
#include <variant>

#include "vouchline/check.h"
#include "vouchline/report.h"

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
// A check's report is kept whole and written after `out`, in pieces.
struct Outcome {
  std::string out = {};
  std::string err = {};
  int exit_code = kExitPass;
  std::optional<CheckReport> report = {};
  bool json = false;  // the report is written as JSON, else for people
};

// Turns the command line into an invocation, or into the outcome of --help,
// --version or a usage error (exit 2, message on standard error).
std::variant<Invocation, Outcome> parse_command_line(int argc, const char* const* argv);

// Writes the outcome's standard output (its text, then its report) to `sink`;
// false when a piece could not be written.
bool write_output(const Outcome& outcome, const TextSink& sink);

// Runs the check and renders the report. Findings give exit 1; errors give
// exit 2 with a diagnostic line and nothing on standard output.
Outcome run(const Invocation& invocation);

}  // namespace vouchline
