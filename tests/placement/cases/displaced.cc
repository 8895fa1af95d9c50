// A tag pushed off its test by a constant is reported, once per tag, and
// still counts for coverage.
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

// The tag is the file's first line and #[test] its fourth, with const CASES between them, so the
// tag lands on the constant instead of the test.
void interposed_const_between_tag_and_test_is_misplaced() {
  const auto project = scratch_project();
  write_manifest(project, "[\"unit\"]", "");
  write_file(project, "src/lib.rs",
             "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers_req_a() {\n    "
             "assert_eq!(CASES, 3);\n}\n");
  const CheckRun run = run_check(project);
  // Exit code 1 means check failed; stdout fills the {} so a failure shows the report.
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "displaced tag must fail: {}",
           run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 1, "one finding per displaced tag");
  const nlohmann::json& finding = misplaced[0];
  check_eq(member(finding, "requirementId"), "REQ-A-001");
  check_eq(member(finding, "stage"), "unit");
  check_eq(member(finding, "path"), "src/lib.rs");
  // The reported line is the tag's own: the tag is the first line of src/lib.rs, the constant the
  // second.
  check_eq(member(finding, "line"), 1);
  check_eq(member(finding, "criterion"), "tag-placement");
  check_eq(member(finding, "severity"), "must");
  const std::string_view message = take_some(as_text(member(finding, "message")));
  // The message must name CASES, the item the tag landed on.
  check(message.find("CASES") != std::string_view::npos,
        "the message must name what the tag landed on: {}", message);
}

void single_tagged_requirement_with_its_only_tag_displaced_goes_red() {
  const auto project = scratch_project();
  write_manifest(project, "[\"unit\"]", "");
  write_file(project, "src/lib.rs",
             "// [unit->REQ-A-001]\nconst ONLY: usize = 1;\n\n#[test]\nfn covers() {\n    "
             "assert_eq!(ONLY, 1);\n}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "{}", run.stdout_text);
  // REQ-A-001's only tag is displaced, yet it still satisfies coverage, so misplaced_tag must be
  // the sole code and the unit stage must still be complete.
  check_eq(run.codes(), std::vector<std::string_view>{"misplaced_tag"},
           "coverage is satisfied; placement is the only finding");
  const nlohmann::json& stage_entry =
      member(member(element(member(run.report, "requirements"), 0), "stages"), "unit");
  check_eq(member(stage_entry, "complete"), true,
           "the stage still scores complete \u2014 that is the point");
}

void one_displaced_tag_among_many_is_reported_per_tag() {
  const auto project = scratch_project();
  write_manifest(project, "[\"unit\"]", "");
  write_file(
      project, "src/a.rs",
      "// [unit->REQ-A-001]\n#[test]\nfn one() {}\n\n// [unit->REQ-A-001]\n#[test]\nfn two() "
      "{}\n");
  // In src/b.rs only the second tag has DRIFTED between it and its test; both tags in src/a.rs and
  // the first one in src/b.rs stand directly on #[test].
  write_file(project, "src/b.rs",
             "// [unit->REQ-A-001]\n#[test]\nfn three() {}\n\n// [unit->REQ-A-001]\nconst DRIFTED: "
             "u8 = 4;\n\n#[test]\nfn four() {\n    assert_eq!(DRIFTED, 4);\n}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(1), "{}", run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 1, "exactly the drifted tag, not the three good ones: {}",
           debug(misplaced));
  check_eq(member(misplaced[0], "path"), "src/b.rs");
  // The drifted tag is the fifth line of src/b.rs, after the first tag, its #[test], fn three and
  // a blank line.
  check_eq(member(misplaced[0], "line"), 5);
}

}  // namespace placement
