// The placement settings around the rule, and scoping a run with "--ids".
#include <cstdint>
#include <optional>
#include <string_view>

#include "placement/cases/cases.h"
#include "placement/harness/checks.h"
#include "placement/json/json.h"
#include "placement/runs/runs.h"
#include "placement/scratch/scratch.h"

namespace placement {

// The tag is displaced by const CASES, but the [placement] table turns enforcement off, so the run
// must pass with no misplaced findings.
void enforce_off_restores_coverage_only_checking() {
  const auto project = scratch_project();
  write_manifest(project, "[\"unit\"]", "[placement]\nenforce = \"off\"\n");
  write_file(project, "src/lib.rs",
             "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers() {\n    "
             "assert_eq!(CASES, 3);\n}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(0),
           "the escape hatch must restore the old behaviour: {}", run.stdout_text);
  check_condition(run.misplaced().empty(), "run.misplaced().is_empty()");
}

void an_invalid_placement_setting_is_a_manifest_error() {
  const auto project = scratch_project();
  // The setting is given the value maybe, so the run must fail with a manifest error on stderr.
  write_manifest(project, "[\"unit\"]", "[placement]\nenforce = \"maybe\"\n");
  write_file(project, "src/lib.rs", "// [unit->REQ-A-001]\n#[test]\nfn t() {}\n");
  const DirectRun direct = run_direct(project, {"check", "--json"});
  const std::string_view error_text = direct.stderr_text;
  // Any other exit code, or none at all, satisfies this, since an empty optional never equals one
  // holding 0.
  check_ne(direct.exit_code, std::optional<std::int32_t>(0));
  check(error_text.find("manifest_error") != std::string_view::npos &&
            error_text.find("placement enforce") != std::string_view::npos,
        "expected a manifest_error naming the setting: {}", error_text);
}

void misplaced_tag_survives_requirement_scoping() {
  const auto project = scratch_project();
  // There are two requirements: REQ-A-001 needs the unit stage and REQ-B-001 needs the impl stage.
  write_file(project, "vouchline.toml",
             "[scan]\nroots = [\"src\"]\ngit = \"off\"\n[[requirements]]\nid = "
             "\"REQ-A-001\"\nrequired_stages = [\"unit\"]\n[[requirements]]\nid = "
             "\"REQ-B-001\"\nrequired_stages = [\"impl\"]\n");
  write_file(project, "src/lib.rs",
             "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers() {\n    "
             "assert_eq!(CASES, 3);\n}\n\n// [impl->REQ-B-001]\npub fn b() {}\n");
  // --ids scopes the run to REQ-B-001, whose impl tag stands right above pub fn b. REQ-A-001's
  // displaced tag is out of scope, yet it must still be reported and still fail the run.
  const CheckRun run = run_check(project, {"--ids", "REQ-B-001"});
  check_eq(run.exit_code, std::optional<std::int32_t>(1),
           "out-of-scope tag hygiene still fails check: {}", run.stdout_text);
  const auto misplaced = run.misplaced();
  check_eq(misplaced.size(), 1);
  check_eq(member(misplaced[0], "requirementId"), "REQ-A-001");
}

}  // namespace placement
