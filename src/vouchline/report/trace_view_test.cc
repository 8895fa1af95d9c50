/*
 * These tests write small projects into a temporary tree, run the full check on them, and compare
 * what the trace and list views render with expected text or parsed JSON. Most tests share one
 * levelled project so that one report exercises the main cases: a complete child, an incomplete
 * child with a misplaced tag, and a parent that waits on a child. One test builds a CheckReport by
 * hand to show how control bytes are escaped without running a check. The misplaced-tag reason is
 * never written into an expected string; it is read back from the report's own findings.
 */
#include "vouchline/report/trace_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/temp_tree.h"
#include "vouchline/core/finding_kinds.h"
#include "vouchline/trace/check.h"

namespace vouchline {
namespace {

using test_support::TempTree;

// A system requirement in the manifest refined by two in a requirement file:
// REQ-1 is complete; REQ-2 lacks its doc tag and its unit tag stands above a
// constant, misplaced (it still counts); so SYS-1 waits for REQ-2.
void write_levelled_project(const TempTree& tree) {
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\"]\n"
             "[sources]\nrequirements = [\"reqs/*.toml\"]\ndefault_stages = [\"impl\", \"unit\"]\n"
             "[[requirements]]\nid = \"SYS-1\"\nlevel = \"system\"\ntitle = \"Sessions\"\n"
             "required_stages = []\n");
  tree.write("reqs/software.toml",
             "[[requirements]]\nid = \"REQ-1\"\nparents = [\"SYS-1\"]\ntitle = \"Log in\"\n"
             "\n[[requirements]]\nid = \"REQ-2\"\nparents = [\"SYS-1\"]\nlevel = \"software\"\n"
             "required_stages = [\"impl\", \"unit\", \"doc\"]\n"
             "text = \"\"\"\nThe session ends\nafter ten minutes.\"\"\"\n");
  // Tag lines in this file: 1 is impl REQ-1, 3 is impl REQ-2, 5 is unit REQ-2 (above a constant,
  // so misplaced), and 9 is unit REQ-1, inside the test module.
  tree.write(
      "src/lib.rs",
      "// [impl->REQ-1]\npub fn log_in() {}\n// [impl->REQ-2]\npub fn end() {}\n"
      "// [unit->REQ-2]\nconst LIMIT: u8 = 10;\n"
      "#[cfg(test)]\nmod tests {\n    // [unit->REQ-1]\n    #[test]\n    fn logs_in() {}\n}\n");
}

CheckReport checked(const TempTree& tree) {
  // A failed check is recorded as a test failure here and not stopped, so the caller goes on with
  // whatever value() gives.
  auto report = check_project(CheckOptions{tree.root(), {}, 1});
  EXPECT_TRUE(report.ok()) << describe(report.error());
  return std::move(report).value();
}

// The message the check gave the misplaced tag at `line` of src/lib.rs: the
// grammar words it, the trace view only repeats it.
std::string misplaced_message(const CheckReport& report, std::size_t line) {
  // A finding is matched on its code, path and line; the first match wins.
  for (const Finding& f : report.findings) {
    if (f.code == kMisplacedTag && f.path == "src/lib.rs" && f.line == line) return f.message;
  }
  // An empty message lets the caller's ASSERT_FALSE(reason.empty()) stop the test, instead of
  // comparing against text that does not exist.
  ADD_FAILURE() << "no misplaced_tag finding at src/lib.rs:" << line;
  return "";
}

TEST(TraceView, ShowsEachNamedRequirementWithItsRelativesStagesAndTags) {
  TempTree tree;
  write_levelled_project(tree);
  const CheckReport report = checked(tree);
  const std::string reason = misplaced_message(report, 5);
  ASSERT_FALSE(reason.empty());
  // Each once, in the order named.
  const std::vector<std::uint32_t> shown = traced_requirements(report, {"REQ-2", "SYS-1", "REQ-2"});
  // Positions index report.requirements: here REQ-2 is at 2 and SYS-1 at 0. The second "REQ-2" is
  // dropped, so two blocks are shown, not three.
  ASSERT_EQ(shown, (std::vector<std::uint32_t>{2, 0}));
  // Stages are listed doc, impl, unit, int for every requirement. REQ-2 has no title, so its
  // heading is the bare id with no colon. A misplaced tag still makes its stage complete, so the
  // only thing missing is doc.
  EXPECT_EQ(render_trace(report, shown),
            "REQ-2\n"
            "  level: software\n"
            "  declared at reqs/software.toml:6\n"
            "  text:\n"
            "    The session ends\n"
            "    after ten minutes.\n"
            "  state: incomplete (missing doc)\n"
            "  parents: SYS-1 (incomplete)\n"
            "  children: none\n"
            "  doc: required, missing\n"
            "  impl: required, complete\n"
            "    src/lib.rs:3: in place\n"
            "  unit: required, complete\n"
            "    src/lib.rs:5: misplaced: " +
                reason +
                "\n"
                "  int: not required\n"
                "\n"
                "SYS-1: Sessions\n"
                "  level: system\n"
                "  declared at vouchline.toml:6\n"
                "  state: incomplete (incomplete child: REQ-2)\n"
                "  parents: none\n"
                "  children: REQ-1 (complete), REQ-2 (incomplete)\n"
                "  doc: not required\n"
                "  impl: not required\n"
                "  unit: not required\n"
                "  int: not required\n");

  // Paths as seen from where the run started, as the human report has them.
  const std::string from_src = render_trace(report, traced_requirements(report, {"REQ-1"}),
                                            ShownPaths(tree.root(), tree.root() / "src"));
  // Shown from src/, a project file outside it gains a leading "../".
  EXPECT_NE(from_src.find("  declared at ../reqs/software.toml:1\n"), std::string::npos)
      << from_src;
  EXPECT_NE(from_src.find("  unit: required, complete\n    lib.rs:9: in place\n"),
            std::string::npos)
      << from_src;
}

TEST(TraceView, JsonCarriesTheSameWithReasonsAndRelatives) {
  TempTree tree;
  write_levelled_project(tree);
  const CheckReport report = checked(tree);
  const auto json = nlohmann::json::parse(
      render_trace_json(report, traced_requirements(report, {"REQ-2", "REQ-1"})));
  EXPECT_EQ(json["tool"]["name"], "vouchline");
  // The top-level "complete" is false because REQ-2, one of the requirements shown, is incomplete,
  // even though REQ-1 is complete.
  EXPECT_EQ(json["complete"], false);
  // Two entries, in the order the ids were named.
  ASSERT_EQ(json["requirements"].size(), 2U);
  const auto& req2 = json["requirements"][0];
  EXPECT_EQ(req2["id"], "REQ-2");
  EXPECT_EQ(req2["text"], "The session ends\nafter ten minutes.");
  // JSON paths stay project-relative, whatever ShownPaths the human view is given.
  EXPECT_EQ(req2["source"], nlohmann::json({{"path", "reqs/software.toml"}, {"line", 6}}));
  EXPECT_EQ(req2["parentStates"], nlohmann::json::parse(R"([{"id": "SYS-1", "complete": false}])"));
  EXPECT_EQ(req2["childStates"], nlohmann::json::array());
  const auto& unit = req2["stages"]["unit"]["tags"][0];
  EXPECT_EQ(unit["misplaced"], true);
  EXPECT_EQ(unit["reason"], misplaced_message(report, 5));
  // An in-place tag carries a null reason, not an empty string.
  EXPECT_TRUE(req2["stages"]["impl"]["tags"][0]["reason"].is_null());
  EXPECT_EQ(json["requirements"][1]["complete"], true);

  // Only complete requirements named: complete.
  const auto done =
      nlohmann::json::parse(render_trace_json(report, traced_requirements(report, {"REQ-1"})));
  // When only complete requirements are shown, the object's "complete" is true.
  EXPECT_EQ(done["complete"], true);
}

// A stage can be satisfied by a justification instead of a tag. When a stage has both a tag and a
// justification, the view notes that the justification is no longer needed.
TEST(TraceView, AJustifiedStageShowsItsReason) {
  TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\"]\n"
             "[[requirements]]\nid = \"REQ-1\"\nrequired_stages = [\"impl\", \"unit\"]\n"
             "justified = { unit = \"Verified on the HIL rig\", impl = \"Generated\" }\n");
  tree.write("src/lib.rs", "// [impl->REQ-1]\npub fn log_in() {}\n");
  const CheckReport report = checked(tree);
  // No findings at all: the untagged but justified unit stage raises no incomplete-stage finding.
  EXPECT_TRUE(report.findings.empty());
  const std::string text = render_trace(report, traced_requirements(report, {"REQ-1"}));
  EXPECT_NE(text.find("  state: complete\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  impl: required, complete (also justified, which can go: Generated)\n"
                      "    src/lib.rs:1: in place\n"
                      "  unit: required, justified: Verified on the HIL rig\n"),
            std::string::npos)
      << text;
  const auto json =
      nlohmann::json::parse(render_trace_json(report, traced_requirements(report, {"REQ-1"})));
  EXPECT_EQ(json["requirements"][0]["stages"]["unit"]["justification"], "Verified on the HIL rig");
  EXPECT_EQ(json["complete"], true);
}

// The report is built by hand, so no check runs. Only the fields the trace reads are set.
TEST(TraceView, TextsAreShownPrintableLineByLine) {
  CheckReport report;
  RequirementStatus req;
  req.id = "R-1";
  req.title = "bell\a";
  req.level = "l\x1b[31m";
  req.source = "reqs/\x1b.toml";
  req.line = 2;
  req.text = "one\r\ntwo\x1b]0;x\a\n";
  // Each of the four stage slots gets its stage name; required stays at its default, so all four
  // show "not required" and the requirement counts as complete.
  for (std::size_t i = 0; i < 4; ++i) req.stages[i].stage = kAllStages[i];
  // A parent the report does not hold is shown by its bare id, with no state in parentheses.
  req.parents = {"GONE-1"};  // a parent the report does not hold has no state
  report.requirements.push_back(req);
  // The text is split at each "\n". The "\r" left at the end of the first line is escaped as \x0d,
  // and the final "\n" adds no empty line. Every control byte in the title, level and path is
  // escaped the same way.
  EXPECT_EQ(render_trace(report, {0}),
            "R-1: bell\\x07\n"
            "  level: l\\x1b[31m\n"
            "  declared at reqs/\\x1b.toml:2\n"
            "  text:\n"
            "    one\\x0d\n"
            "    two\\x1b]0;x\\x07\n"
            "  state: complete\n"
            "  parents: GONE-1\n"
            "  children: none\n"
            "  doc: not required\n"
            "  impl: not required\n"
            "  unit: not required\n"
            "  int: not required\n");
}

// The list is in tree order with children indented under their parent. A requirement with no level
// shows no bracket, and SYS-1 counts its children: 1 of 2 complete.
TEST(RequirementList, OneLinePerRequirementInTreeOrder) {
  TempTree tree;
  write_levelled_project(tree);
  const CheckReport report = checked(tree);
  EXPECT_EQ(render_requirement_list(report, false),
            "SYS-1 [system] incomplete, 1 of 2 children complete: Sessions\n"
            "  REQ-1 complete: Log in\n"
            "  REQ-2 [software] incomplete, missing doc\n");
  // Only the incomplete ones, each at its own depth.
  EXPECT_EQ(render_requirement_list(report, true),
            "SYS-1 [system] incomplete, 1 of 2 children complete: Sessions\n"
            "  REQ-2 [software] incomplete, missing doc\n");
}

// C has two parents, A and B. Its full line appears under the first parent; under the second it is
// only a reference.
TEST(RequirementList, ARequirementOfTwoParentsIsListedInFullOnce) {
  TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\"]\n"
             "[[requirements]]\nid = \"A\"\nrequired_stages = []\n"
             "[[requirements]]\nid = \"B\"\nrequired_stages = [\"impl\"]\n"
             "[[requirements]]\nid = \"C\"\nparents = [\"A\", \"B\"]\n"
             "required_stages = [\"impl\"]\n"
             "[[requirements]]\nid = \"D\"\nrequired_stages = [\"impl\"]\n");
  tree.write("src/lib.rs", "// [impl->B]\npub fn b() {}\n// [impl->D]\npub fn d() {}\n");
  const CheckReport report = checked(tree);
  EXPECT_EQ(render_requirement_list(report, false),
            "A incomplete, 0 of 1 child complete\n"
            "  C incomplete, missing impl\n"
            "B incomplete, 0 of 1 child complete\n"
            "  C (shown above)\n"
            "D complete\n");
  // With incomplete_only, C's reference under B is not repeated at all, and D, which is complete,
  // disappears.
  EXPECT_EQ(render_requirement_list(report, true),
            "A incomplete, 0 of 1 child complete\n"
            "  C incomplete, missing impl\n"
            "B incomplete, 0 of 1 child complete\n");
  // Every requirement complete: nothing to list.
  tree.write("src/lib.rs",
             "// [impl->B]\npub fn b() {}\n// [impl->C]\npub fn c() {}\n"
             "// [impl->D]\npub fn d() {}\n");
  // Once C is tagged, every requirement is complete and the incomplete-only list is the empty
  // string.
  EXPECT_EQ(render_requirement_list(checked(tree), true), "");
}

}  // namespace
}  // namespace vouchline
