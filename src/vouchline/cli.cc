#include "vouchline/cli.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <filesystem>
#include <map>

#include "vouchline/report.h"
#include "vouchline/report_file.h"

namespace vouchline {
namespace {

// The way from the directory of a report file back to the project root (the
// working directory), so the report's links to project files resolve: "" for
// standard output or a file in the root, "../" for one in a subdirectory.
std::string link_prefix(const std::string& output_file) {
  if (output_file.empty()) return "";
  std::error_code error;
  const auto root = std::filesystem::weakly_canonical(std::filesystem::current_path(), error);
  const auto dir = std::filesystem::weakly_canonical(
      std::filesystem::absolute(output_file).parent_path(), error);
  if (error) return "";
  const std::filesystem::path way = root.lexically_relative(dir);
  if (way.empty() || way == ".") return "";
  return way.generic_string() + "/";
}

}  // namespace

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
  bool json = false;
  check->add_flag("--json", json, "Print the report as one JSON object (same as --format json)");
  const std::map<std::string, ReportFormat> formats = {{"human", ReportFormat::human},
                                                       {"json", ReportFormat::json},
                                                       {"sarif", ReportFormat::sarif},
                                                       {"html", ReportFormat::html}};
  std::string format_name = "human";
  CLI::Option* format =
      check->add_option("--format", format_name, "Report form: human (default), json, sarif, html")
          ->check(CLI::IsMember(formats))
          ->type_name("FORM");
  check
      ->add_option("-o,--output", invocation.output_file,
                   "Write the report to FILE, whole or not at all, instead of standard output")
      ->type_name("FILE");
  const std::map<std::string, ColorMode> colors = {
      {"auto", ColorMode::automatic}, {"always", ColorMode::always}, {"never", ColorMode::never}};
  std::string color_name = "auto";
  check
      ->add_option("--color", color_name,
                   "Colour the human report: auto (default: when standard output is a terminal "
                   "and NO_COLOR is unset), always, never")
      ->check(CLI::IsMember(colors))
      ->type_name("WHEN");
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
  invocation.format = formats.at(format_name);
  invocation.color = colors.at(color_name);
  if (json && format->count() > 0 && invocation.format != ReportFormat::json) {
    return Outcome{.err = "vouchline: usage_error: --json means --format json; give one form\n",
                   .exit_code = kExitError};
  }
  if (json) invocation.format = ReportFormat::json;
  if (check->count("--output") > 0 && invocation.output_file.empty()) {
    return Outcome{.err = "vouchline: usage_error: --output: an empty file name\n",
                   .exit_code = kExitError};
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
  const bool to_file = !invocation.output_file.empty();
  return Outcome{.exit_code = exit_code,
                 .report = std::move(report).value(),
                 .format = invocation.format,
                 .color = wants_color(invocation.color, invocation.color_terminal, to_file),
                 .output_file = invocation.output_file};
}

bool write_output(const Outcome& outcome, const TextSink& sink) {
  if (!outcome.out.empty() && !sink(outcome.out)) return false;
  if (!outcome.report) return true;
  switch (outcome.format) {
    case ReportFormat::json:
      return write_json(*outcome.report, sink);
    case ReportFormat::sarif:
      return write_sarif(*outcome.report, sink);
    case ReportFormat::html:
      return write_html(*outcome.report, sink, link_prefix(outcome.output_file));
    case ReportFormat::human:
      break;
  }
  return write_human(*outcome.report, sink, outcome.color);
}

std::optional<Error> deliver(const Outcome& outcome, const TextSink& sink) {
  if (outcome.report && !outcome.output_file.empty()) {
    if (!outcome.out.empty() && !sink(outcome.out)) {
      return Error{"io_error", "", "cannot write the report to standard output"};
    }
    return write_file_whole(outcome.output_file,
                            [&](const TextSink& file) { return write_output(outcome, file); });
  }
  if (!write_output(outcome, sink)) {
    return Error{"io_error", "", "cannot write the report to standard output"};
  }
  return std::nullopt;
}

bool wants_color(ColorMode mode, bool color_terminal, bool to_file) {
  switch (mode) {
    case ColorMode::always:
      return true;
    case ColorMode::never:
      return false;
    case ColorMode::automatic:
      break;
  }
  return color_terminal && !to_file;
}

bool no_color_requested(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace vouchline
