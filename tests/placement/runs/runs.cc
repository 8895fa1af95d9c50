/*
 * Runs the checker at CHECKER_EXE in a project directory under CHECKER_TIMEOUT and turns the
 * outcome into test values: launch errors become case failures with fixed texts, and output is
 * decoded lossily and, for run_check, read as one JSON document. The CheckRun queries walk report
 * anew on each call and return views into it, valid only while that CheckRun and its report stay
 * unchanged.
 */
#include "placement/runs/runs.h"

#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "placement/harness/checks.h"
#include "placement/harness/failure.h"
#include "placement/json/json.h"
#include "placement/runs/checker.h"
#include "placement/runs/subprocess.h"
#include "placement/runs/utf8.h"

namespace placement {

namespace {

Finished launch_checker(const std::filesystem::path& project, const std::vector<std::string>& args,
                        std::source_location where) {
  auto outcome = launch(std::string(CHECKER_EXE), args, project,
                        std::chrono::duration_cast<std::chrono::milliseconds>(CHECKER_TIMEOUT));
  // fail raises Failure, as the tests catch it from run_check, so std::get below only ever sees a
  // Finished.
  if (auto* error = std::get_if<LaunchError>(&outcome)) {
    fail(launch_failure_text(*error, CHECKER_TIMEOUT), where);
  }
  return std::get<Finished>(std::move(outcome));
}

const nlohmann::json& findings_of(const nlohmann::json& report) {
  return member(report, "findings");
}

}  // namespace

std::string launch_failure_text(const LaunchError& error, std::chrono::seconds bound) {
  switch (error.step) {
    // A read error shows every LaunchError field through debug_value; spawn and wait errors fall
    // through to describe, which adds the os error number.
    case LaunchError::Step::read:
      return std::string(kUnexpectedErrorText) + ": " + debug_value(error);
    case LaunchError::Step::timeout:
      // Uses the caller's bound rather than error.message, which launch fills from its own
      // millisecond timeout.
      return fmt::format("run binary: the checker did not finish within {} s and was killed",
                         bound.count());
    case LaunchError::Step::spawn:
    case LaunchError::Step::wait:
      break;
  }
  return "run binary: " + describe(error);
}

CheckRun run_check(const std::filesystem::path& project, const std::vector<std::string>& extra_args,
                   std::source_location where) {
  std::vector<std::string> args = {"check", "--json"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  Finished finished = launch_checker(project, args, where);
  // Decoding comes first, so invalid bytes reach the parser and stdout_text as replacement
  // characters; the exit code is not looked at.
  std::string stdout_text = decode_utf8_lossy(finished.stdout_bytes);
  auto document = read_document(stdout_text);
  if (auto* error = std::get_if<JsonError>(&document)) {
    fail(fmt::format("check --json did not produce JSON ({}): stdout={} stderr={}",
                     describe(*error), stdout_text, decode_utf8_lossy(finished.stderr_bytes)),
         where);
  }
  return CheckRun{finished.exit_code, std::move(stdout_text),
                  std::get<nlohmann::json>(std::move(document))};
}

DirectRun run_direct(const std::filesystem::path& project, const std::vector<std::string>& args,
                     std::source_location where) {
  Finished finished = launch_checker(project, args, where);
  return DirectRun{finished.exit_code, decode_utf8_lossy(finished.stdout_bytes),
                   decode_utf8_lossy(finished.stderr_bytes)};
}

std::vector<std::reference_wrapper<const nlohmann::json>> CheckRun::misplaced(
    std::source_location where) const {
  // When "findings" is absent or report is not an object the result is not an array, as the tests
  // show, and the case fails.
  const nlohmann::json& findings = findings_of(report);
  if (!findings.is_array()) fail("findings array", where);
  std::vector<std::reference_wrapper<const nlohmann::json>> kept;
  for (const nlohmann::json& finding : findings) {
    // A non-string code or a non-object element fails the comparison and is skipped; matching is
    // case-sensitive.
    if (json_equals_text(member(finding, "code"), "misplaced_tag")) kept.emplace_back(finding);
  }
  return kept;
}

std::vector<std::string_view> CheckRun::codes(std::source_location where) const {
  const nlohmann::json& findings = findings_of(report);
  if (!findings.is_array()) fail(std::string(kMissingValueText), where);
  std::vector<std::string_view> found;
  for (const nlohmann::json& finding : findings) {
    // A code that is not a string fails the case with the missing-value text, as the tests show;
    // each view points into report.
    found.push_back(take_some(as_text(member(finding, "code")), {}, where));
  }
  return found;
}

}  // namespace placement
