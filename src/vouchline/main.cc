#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vouchline/cli.h"
#include "vouchline/error.h"

namespace {

bool write_all(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) try {
  auto parsed = vouchline::parse_command_line(argc, argv);
  const vouchline::Outcome outcome = std::holds_alternative<vouchline::Outcome>(parsed)
                                         ? std::move(std::get<vouchline::Outcome>(parsed))
                                         : vouchline::run(std::get<vouchline::Invocation>(parsed));
  write_all(stderr, outcome.err);
  // A report that cannot be written in full must not pass as a clean run.
  const bool written = vouchline::write_output(outcome, [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  if (!written || std::fflush(stdout) != 0) {
    std::fputs("vouchline: io_error: cannot write the report to standard output\n", stderr);
    return vouchline::kExitError;
  }
  return outcome.exit_code;
} catch (...) {
  // The boundary of the main thread: whatever escapes is an error, never a
  // crash (the workers have their own, in the walk).
  try {
    const vouchline::Error error = vouchline::error_from_exception(std::current_exception(), "");
    std::fputs(("vouchline: " + vouchline::describe(error) + "\n").c_str(), stderr);
  } catch (...) {
    std::fputs("vouchline: internal_error: out of memory\n", stderr);
  }
  return vouchline::kExitError;
}
