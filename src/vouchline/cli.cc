#include "vouchline/cli.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "vouchline/report.h"

namespace vouchline {

std::variant<Invocation, Outcome> parse_command_line(int argc, const char* const* argv) {
  CLI::App app{
      "Checks that every requirement is traced to its documentation, code and tests, "
      "and that every trace tag stands where it belongs.",
      "vouchline"};
  app.set_version_flag("--version", std::string("vouchline ") + VOUCHLINE_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 nothing fails, 1 a finding fails the run, 2 usage, manifest or I/O error.");

  Invocation invocation;
  std::vector<std::string> ids;
  CLI::App* check = app.add_subcommand(
      "check", "Scan the project in the current directory (it holds vouchline.toml).");
  check->add_flag("--json", invocation.json, "Print the report as one JSON object");
  check
      ->add_option("--ids", ids,
                   "Judge coverage only for these requirements (repeat or comma-separate); "
                   "misplaced tags of every requirement are still reported")
      ->delimiter(',')
      ->type_name("ID");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Outcome{.out = app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return Outcome{.out = app.help("", CLI::AppFormatMode::All)};
  } catch (const CLI::CallForVersion& e) {
    return Outcome{.out = std::string(e.what()) + "\n"};
  } catch (const CLI::ParseError& e) {
    return Outcome{.err = fmt::format(
                       "vouchline: usage_error: {}\nRun 'vouchline --help' for usage.\n", e.what()),
                   .exit_code = kExitError};
  }
  for (const std::string& id : ids) {
    if (id.empty()) {
      return Outcome{.err = "vouchline: usage_error: --ids: an empty requirement id\n",
                     .exit_code = kExitError};
    }
  }
  invocation.check.ids = std::move(ids);
  return invocation;
}

Outcome run(const Invocation& invocation) {
  auto report = check_project(invocation.check);
  if (!report) {
    return Outcome{.err = "vouchline: " + printable(describe(report.error())) + "\n",
                   .exit_code = kExitError};
  }
  const int exit_code = report.value().failed() ? kExitFindings : kExitPass;
  return Outcome{
      .exit_code = exit_code, .report = std::move(report).value(), .json = invocation.json};
}

bool write_output(const Outcome& outcome, const TextSink& sink) {
  if (!outcome.out.empty() && !sink(outcome.out)) return false;
  if (!outcome.report) return true;
  return outcome.json ? write_json(*outcome.report, sink) : write_human(*outcome.report, sink);
}

}  // namespace vouchline
