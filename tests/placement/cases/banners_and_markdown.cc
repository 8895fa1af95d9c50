// Tags in a file's top comment banner and in Markdown documents.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "placement/cases/cases.h"
#include "placement/harness/checks.h"
#include "placement/json/json.h"
#include "placement/runs/runs.h"
#include "placement/scratch/scratch.h"

namespace placement {

void file_top_banner_far_from_any_item_is_misplaced() {
  const auto project = scratch_project();
  write_manifest(project, "[\"impl\", \"unit\"]", "");
  write_file(project, "src/lib.rs",
             "//! Module docs.\n//!\n//! A long preamble that says what this file is for.\n// "
             "[impl->REQ-A-001]\n// [unit->REQ-A-001]\n\nuse std::fmt;\n\npub fn work() "
             "{}\n\n#[test]\nfn covers() {}\n");
  const CheckRun run = run_check(project);
  // The custom message prints the run's stdout when the exit code is not 1.
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "{}", run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 2, "both banner tags are reported: {}", debug(misplaced));
  std::vector<std::string_view> stages;
  for (const nlohmann::json& finding : misplaced) {
    // take_some fails the case with "missing value" when a finding's stage is absent or not a
    // string.
    stages.push_back(take_some(as_text(member(finding, "stage"))));
  }
  const auto contains = [&](std::string_view stage) {
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
  };
  // Membership is checked, not order, so the findings may come in either order. Two findings of
  // the same stage still fail.
  check_condition(contains("impl") && contains("unit"),
                  "stages.contains(&\"impl\") && stages.contains(&\"unit\")");
  for (const nlohmann::json& finding : misplaced) {
    const std::string_view message = take_some(as_text(member(finding, "message")));
    // The search is case-sensitive, so the reason must contain "comment header" in lower case. On
    // failure, plain_json shows the message as JSON text.
    check(message.find("comment header") != std::string_view::npos,
          "banner reason should name the header: {}", plain_json(member(finding, "message")));
  }
}

void code_stage_tag_in_markdown_is_misplaced() {
  const auto project = scratch_project();
  write_manifest(project, "[\"doc\", \"unit\"]", "");
  write_file(project, "docs/design.md",
             "<!-- [doc->REQ-A-001] -->\n# Design\n\nProse.\n\n<!-- [unit->REQ-A-001] -->\nMore "
             "prose.\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "{}", run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 1, "only the unit tag: {}", debug(misplaced));
  check_eq(member(misplaced[0], "stage"), "unit");
  check_eq(member(misplaced[0], "line"), 6);
}

void module_banner_accept_allows_headers_without_disabling_the_rule() {
  const auto project = scratch_project();
  // With module_banner set to accept, the impl tag right after the //! line passes. The unit tag
  // in drift.rs lands on a const instead of the test, so placement is still judged.
  write_manifest(project, "[\"impl\", \"unit\"]", "[placement]\nmodule_banner = \"accept\"\n");
  write_file(project, "src/banner.rs",
             "//! Module docs.\n// [impl->REQ-A-001]\n\nuse std::fmt;\n\npub fn work() {}\n");
  write_file(project, "src/drift.rs",
             "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers() {\n    "
             "assert_eq!(CASES, 3);\n}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "{}", run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 1, "the banner is accepted, the drifted tag is not: {}",
           debug(misplaced));
  // The path must be exactly this relative, forward-slash form.
  check_eq(member(misplaced[0], "path"), "src/drift.rs");
}

}  // namespace placement
