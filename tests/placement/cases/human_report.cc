// The human-readable report, and files in a language the checker cannot judge.
#include <cstdint>
#include <optional>
#include <string_view>

#include "placement/cases/cases.h"
#include "placement/harness/checks.h"
#include "placement/runs/runs.h"
#include "placement/scratch/scratch.h"

namespace placement {

void human_output_names_the_file_line_requirement_and_stage() {
  const auto project = scratch_project();
  write_manifest(project, "[\"unit\"]", "");
  write_file(project, "src/lib.rs",
             "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers() {\n    "
             "assert_eq!(CASES, 3);\n}\n");
  // The run passes just check, without --json, so stdout holds the human-readable finding line
  // rather than the JSON report.
  const DirectRun human = run_direct(project, {"check"});
  check_eq(human.exit_code, std::optional<std::int32_t>(1));
  const std::string_view output = human.stdout_text;
  for (const std::string_view piece :
       {"misplaced_tag", "REQ-A-001", "criterion=tag-placement", "stage=unit", "src/lib.rs:1"}) {
    check(output.find(piece) != std::string_view::npos, "human finding line must contain {}: {}",
          debug(piece), output);
  }
}

void a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced() {
  const auto project = scratch_project();
  // The manifest is written whole here so the scan root is specs, where the only tagged file is a
  // TLA+ module with its tag in a backslash-star comment.
  write_file(project, "vouchline.toml",
             "[scan]\nroots = [\"specs\"]\ngit = \"off\"\n[[requirements]]\nid = "
             "\"REQ-A-001\"\nrequired_stages = [\"impl\"]\n");
  write_file(project, "specs/Model.tla", "---- MODULE Model ----\n\\* [impl->REQ-A-001]\n\n====\n");
  const CheckRun run = run_check(project);
  // Exit 0 means the unjudged impl tag still covers REQ-A-001's one required stage, and no
  // placement finding is raised for it.
  check_eq(run.exit_code, std::optional<std::int32_t>(0), "{}", run.stdout_text);
  check_condition(run.misplaced().empty(), "run.misplaced().is_empty()");
  const DirectRun human = run_direct(project, {"check"});
  const std::string_view output = human.stdout_text;
  check(output.find("1 tag-carrying file(s) not placement-judged") != std::string_view::npos,
        "expected the unjudged note: {}", output);
  // The same note must be absent from the JSON run's stdout.
  check(std::string_view(run.stdout_text).find("placement-judged") == std::string_view::npos,
        "the note is human-output only, not JSON");
}

}  // namespace placement
