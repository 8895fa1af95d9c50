// Tags that stand where they belong must pass.
#include <cstdint>
#include <optional>

#include "placement/cases/cases.h"
#include "placement/harness/checks.h"
#include "placement/runs/runs.h"
#include "placement/scratch/scratch.h"

namespace placement {

// Each stage's tag is the line directly before what it marks: a Markdown heading, a function, or a
// #[test] attribute.
void correctly_placed_tags_for_all_four_stages_exit_zero() {
  const auto project = scratch_project();
  write_manifest(project, "[\"doc\", \"impl\", \"unit\", \"int\"]", "");
  write_file(project, "docs/login.md",
             "<!-- [doc->REQ-A-001] -->\n# Login\n\nHow signing in works.\n");
  // The impl tag comes after a module doc line and a use declaration, but it still sits directly
  // on the function.
  write_file(
      project, "src/auth.rs",
      "//! Authentication.\n\nuse std::fmt;\n\n// [impl->REQ-A-001]\npub fn authenticate(user: "
      "&str) -> bool {\n    !user.is_empty()\n}\n");
  write_file(project, "src/auth_tests.rs",
             "// [unit->REQ-A-001]\n#[test]\nfn rejects_empty_user() {\n    "
             "assert!(!super::authenticate(\"\"));\n}\n");
  write_file(project, "tests/login_e2e.rs",
             "// [int->REQ-A-001]\n#[test]\nfn full_login_flow() {\n    assert!(true);\n}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(0),
           "well-placed tags must not fail check: {}", run.stdout_text);
  // The failure text is given as a lambda rather than a ready string.
  check_lazy(run.codes().empty(),
             [&] { return "expected no findings, got " + debug(run.codes()); });
}

void doc_tag_in_a_module_header_stays_green() {
  const auto project = scratch_project();
  write_manifest(project, "[\"doc\"]", "");
  // Here the doc tag is the second //! line of the module header and is followed by a blank line
  // and a use, not directly by an item, and that must still pass.
  write_file(
      project, "src/lib.rs",
      "//! The module docs are the documentation.\n//! [doc->REQ-A-001]\n\nuse std::fmt;\n\npub "
      "fn f() {}\n");
  const CheckRun run = run_check(project);
  check_eq(run.exit_code, std::optional<std::int32_t>(0), "{}", run.stdout_text);
  check_condition(run.misplaced().empty(), "run.misplaced().is_empty()");
}

}  // namespace placement
