#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vouchline/cli.h"
#include "vouchline/core/error.h"
#include "vouchline/core/text.h"

namespace {

bool write_all(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) try {
  auto parsed = vouchline::parse_command_line(argc, argv);
  if (auto* invocation = std::get_if<vouchline::Invocation>(&parsed)) {
    invocation->color_terminal =
        ::isatty(STDOUT_FILENO) == 1 && !vouchline::no_color_requested(std::getenv("NO_COLOR"));
  }
  const vouchline::Outcome outcome = std::holds_alternative<vouchline::Outcome>(parsed)
                                         ? std::move(std::get<vouchline::Outcome>(parsed))
                                         : vouchline::run(std::get<vouchline::Invocation>(parsed));
  write_all(stderr, outcome.err);
  // A report that cannot be written in full must not pass as a clean run.
  auto error = vouchline::deliver(outcome, [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  if (!error && std::fflush(stdout) != 0) {
    error = vouchline::io_error("", "cannot write the report to standard output");
  }
  if (error) {
    write_all(stderr, "vouchline: " + vouchline::printable(vouchline::describe(*error)) + "\n");
    return vouchline::kExitError;
  }
  return outcome.exit_code;
} catch (...) {
  // The boundary of the main thread: whatever escapes is an error, never a
  // crash (the workers have their own, in the walk).
  try {
    write_all(stderr, vouchline::internal_error_line(std::current_exception()));
  } catch (...) {
    std::fputs("vouchline: internal_error: out of memory\n", stderr);
  }
  return vouchline::kExitError;
}
