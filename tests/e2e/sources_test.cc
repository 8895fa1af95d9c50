// Requirements kept outside the manifest, and their levels, through the real
// binary: where each is declared reaches every report, a parent waits for its
// children, and a fault in a source names its own file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "levelled_project.h"
#include "support/checker_run.h"
#include "support/temp_tree.h"

namespace {

using test_support::TempTree;
using test_support::write_levelled_project;

// Runs the checker binary at VOUCHLINE_EXE in the tree's root with the given arguments; the tests
// read its exit_code, stdout_bytes and stderr_bytes.
placement::Finished run(const TempTree& tree, const std::vector<std::string>& args) {
  return test_support::run_checker(VOUCHLINE_EXE, tree.root(), args);
}

// The levelled project puts the system requirement SYS-1 in vouchline.toml and REQ-2 in
// reqs/software.toml. The same tree is checked in JSON, SARIF, human and HTML form, so each report
// can be seen to carry the declaring file.
TEST(Sources, CoverageFindingsPointWhereEachRequirementIsDeclared) {
  TempTree tree;
  write_levelled_project(tree);
  const auto r = run(tree, {"check", "--json"});
  // On any other exit code, both streams are printed to show what the binary said.
  ASSERT_EQ(r.exit_code, 1) << r.stdout_bytes << r.stderr_bytes;
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  std::vector<std::string> findings;
  // Each finding is flattened to "code id path:line message", so one vector comparison checks
  // these fields and the order of the findings. A finding lacking one of these fields makes get
  // throw, and the test fails.
  for (const auto& f : report["findings"]) {
    findings.push_back(f["code"].get<std::string>() + " " + f["requirementId"].get<std::string>() +
                       " " + f["path"].get<std::string>() + ":" +
                       std::to_string(f["line"].get<int>()) + " " +
                       f["message"].get<std::string>());
  }
  EXPECT_EQ(findings,
            (std::vector<std::string>{
                "incomplete_children SYS-1 vouchline.toml:6 SYS-1 is not complete: its child "
                "REQ-2 is not",
                "incomplete_stage REQ-2 reqs/software.toml:6 REQ-2 requires a unit tag, but none "
                "stands under the scan root (src)",
            }));
  // Requirements are read by index, so this relies on SYS-1 being listed first and REQ-2 third,
  // with REQ-1 as the complete child between them.
  const auto& sys = report["requirements"][0];
  EXPECT_EQ(sys["level"], "system");
  EXPECT_EQ(sys["children"], nlohmann::json({"REQ-1", "REQ-2"}));
  EXPECT_EQ(sys["incompleteChildren"], nlohmann::json({"REQ-2"}));
  EXPECT_EQ(sys["complete"], false);
  const auto& req2 = report["requirements"][2];
  EXPECT_EQ(req2["source"], nlohmann::json({{"path", "reqs/software.toml"}, {"line", 6}}));
  // The newline inside the requirement's multi-line text is kept as written.
  EXPECT_EQ(req2["text"], "The session ends\nafter ten minutes.");
  EXPECT_EQ(req2["parents"], nlohmann::json({"SYS-1"}));
  EXPECT_EQ(req2["requiredStages"], nlohmann::json({"impl", "unit"}));

  // SARIF places the coverage finding in the requirement file too.
  const auto sarif = nlohmann::json::parse(run(tree, {"check", "--format", "sarif"}).stdout_bytes);
  bool found = false;
  // The found flag keeps a report with no incomplete_stage result from passing silently through an
  // empty loop.
  for (const auto& result : sarif["runs"][0]["results"]) {
    if (result["ruleId"] != "incomplete_stage") continue;
    found = true;
    const auto& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "reqs/software.toml");
    // The SARIF startLine equals the JSON line, 6, so the 1-based line carries over unchanged.
    EXPECT_EQ(location["region"]["startLine"], 6);
  }
  EXPECT_TRUE(found) << sarif.dump(2);

  // The human report shows the tree once there is one.
  const auto human = run(tree, {"check"}).stdout_bytes;
  // The tree block is matched as one string. This checks at once the two-space indent per level,
  // the bracketed level, the "1 of 2" count and the order REQ-1 before REQ-2.
  EXPECT_NE(human.find("requirement tree:\n"
                       "  SYS-1 [system] incomplete, 1 of 2 children complete\n"
                       "    REQ-1 complete: Log in\n"
                       "    REQ-2 incomplete, missing unit\n"),
            std::string::npos)
      << human;

  // The matrix lists the children indented under their parent, in tree order.
  const auto html = run(tree, {"check", "--format", "html"}).stdout_bytes;
  // data-key joins the id, a space and the title. SYS-1 and REQ-2 have no title here, which leaves
  // a trailing space, while REQ-1 gives "REQ-1 Log in". Only the child rows carry the 2rem left
  // padding.
  const auto sys_row =
      html.find("<tr data-key=\"SYS-1 \"><th scope=\"row\"><span class=\"id\">SYS-1");
  const auto req1_row =
      html.find("<tr data-key=\"REQ-1 Log in\"><th scope=\"row\" style=\"padding-left:2rem\">");
  const auto req2_row =
      html.find("<tr data-key=\"REQ-2 \"><th scope=\"row\" style=\"padding-left:2rem\">");
  // These assertions stop the test before npos offsets could be compared as if they were
  // positions.
  ASSERT_NE(sys_row, std::string::npos) << html;
  ASSERT_NE(req1_row, std::string::npos) << html;
  ASSERT_NE(req2_row, std::string::npos) << html;
  // Offsets in the page give tree order: the parent row comes first, then its children in
  // declaration order.
  EXPECT_LT(sys_row, req1_row);
  EXPECT_LT(req1_row, req2_row);
  EXPECT_NE(html.find("1 of 2 children complete"), std::string::npos);
}

// A Markdown requirement file and a ReqIF export side by side: parents from a
// Parents line and from the export's hierarchy, the ReqIF settings from the
// manifest, and a doc tag in its requirement's own Markdown section.
TEST(Sources, MarkdownRequirementFilesAndReqifExports) {
  // The manifest scans src and docs and draws requirements from the Markdown and ReqIF globs. It
  // gives impl as the default stages and tells the ReqIF reader to take ids from the attribute
  // whose LONG-NAME is Key.
  TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\", \"docs\"]\n\n"
             "[sources]\nrequirements = [\"docs/*.md\", \"import/*.reqif\"]\n"
             "default_stages = [\"impl\"]\n\n"
             "[sources.reqif]\nid_attribute = \"Key\"\n");
  // A heading with a bracketed id starts a requirement, followed by optional Stages and Parents
  // lines. SYS-1 has an empty Stages line, SW-1 names SYS-1 as its parent, and the doc tag sits
  // inside SW-1's section after its text.
  tree.write("docs/reqs.md",
             "# Door requirements\n"
             "\n"
             "## [SYS-1] Door control\n"
             "Stages:\n"
             "\n"
             "The door opens and closes on request.\n"
             "\n"
             "### [SW-1] Open command\n"
             "Stages: doc, impl\n"
             "Parents: SYS-1\n"
             "\n"
             "The controller opens the door when asked.\n"
             "<!-- [doc->SW-1] -->\n");
  // The two objects have the Key values SYS-2 and SW-2, and the specification nests o2's hierarchy
  // entry under o1's. SW-2's expected parent comes from that nesting.
  tree.write("import/door.reqif", R"(<?xml version="1.0" encoding="UTF-8"?>
<REQ-IF xmlns="http://www.omg.org/spec/ReqIF/20110401/reqif.xsd">
  <CORE-CONTENT><REQ-IF-CONTENT>
    <SPEC-TYPES><SPEC-OBJECT-TYPE IDENTIFIER="t" LONG-NAME="Requirement"><SPEC-ATTRIBUTES>
      <ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-key" LONG-NAME="Key"/>
      <ATTRIBUTE-DEFINITION-STRING IDENTIFIER="ad-name" LONG-NAME="ReqIF.Name"/>
    </SPEC-ATTRIBUTES></SPEC-OBJECT-TYPE></SPEC-TYPES>
    <SPEC-OBJECTS>
      <SPEC-OBJECT IDENTIFIER="o1"><VALUES>
        <ATTRIBUTE-VALUE-STRING THE-VALUE="SYS-2"><DEFINITION><ATTRIBUTE-DEFINITION-STRING-REF>ad-key</ATTRIBUTE-DEFINITION-STRING-REF></DEFINITION></ATTRIBUTE-VALUE-STRING>
      </VALUES></SPEC-OBJECT>
      <SPEC-OBJECT IDENTIFIER="o2"><VALUES>
        <ATTRIBUTE-VALUE-STRING THE-VALUE="SW-2"><DEFINITION><ATTRIBUTE-DEFINITION-STRING-REF>ad-key</ATTRIBUTE-DEFINITION-STRING-REF></DEFINITION></ATTRIBUTE-VALUE-STRING>
        <ATTRIBUTE-VALUE-STRING THE-VALUE="Close command"><DEFINITION><ATTRIBUTE-DEFINITION-STRING-REF>ad-name</ATTRIBUTE-DEFINITION-STRING-REF></DEFINITION></ATTRIBUTE-VALUE-STRING>
      </VALUES></SPEC-OBJECT>
    </SPEC-OBJECTS>
    <SPECIFICATIONS><SPECIFICATION IDENTIFIER="s" LONG-NAME="system"><CHILDREN>
      <SPEC-HIERARCHY IDENTIFIER="h1"><OBJECT><SPEC-OBJECT-REF>o1</SPEC-OBJECT-REF></OBJECT><CHILDREN>
        <SPEC-HIERARCHY IDENTIFIER="h2"><OBJECT><SPEC-OBJECT-REF>o2</SPEC-OBJECT-REF></OBJECT></SPEC-HIERARCHY>
      </CHILDREN></SPEC-HIERARCHY>
    </CHILDREN></SPECIFICATION></SPECIFICATIONS>
  </REQ-IF-CONTENT></CORE-CONTENT>
</REQ-IF>
)");
  // There is one impl tag each for SW-1, SW-2 and SYS-2, and none for SYS-1.
  tree.write("src/lib.rs",
             "// [impl->SW-1]\npub fn open() {}\n\n// [impl->SW-2]\npub fn close() {}\n\n"
             "// [impl->SYS-2]\npub fn door() {}\n");
  const auto r = run(tree, {"check", "--json"});
  // Exit 0 shows the whole project passes, including SYS-1 with its empty Stages line and no tag.
  ASSERT_EQ(r.exit_code, 0) << r.stdout_bytes << r.stderr_bytes;
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  std::vector<std::string> read_back;
  for (const auto& q : report["requirements"]) {
    read_back.push_back(q["id"].get<std::string>() + " " + q["source"]["path"].get<std::string>() +
                        ":" + std::to_string(q["source"]["line"].get<int>()) + " parents " +
                        q["parents"].dump());
  }
  // A Markdown source points at the heading line: 3 for SYS-1 and 8 for SW-1. A ReqIF source
  // points at the line of its SPEC-OBJECT element: 9 for o1 and 12 for o2.
  EXPECT_EQ(read_back, (std::vector<std::string>{
                           "SYS-1 docs/reqs.md:3 parents []",
                           "SW-1 docs/reqs.md:8 parents [\"SYS-1\"]",
                           "SYS-2 import/door.reqif:9 parents []",
                           "SW-2 import/door.reqif:12 parents [\"SYS-2\"]",
                       }));
  // The text is only the paragraph under the heading, without the Stages and Parents lines or the
  // doc tag comment that follows.
  EXPECT_EQ(report["requirements"][1]["text"], "The controller opens the door when asked.");
  // SW-2's level matches the specification's LONG-NAME, and its title is the value of its
  // ReqIF.Name attribute.
  EXPECT_EQ(report["requirements"][3]["level"], "system");
  EXPECT_EQ(report["requirements"][3]["title"], "Close command");

  // The doc tag counts only where it stands in its requirement's section.
  tree.write("docs/reqs.md",
             "# Door requirements\n\n## [SYS-1] Door control\nStages:\n\n"
             "### [SW-1] Open command\nStages: doc, impl\nParents: SYS-1\n\n"
             "## Notes\n\n<!-- [doc->SW-1] -->\nProse.\n");
  const auto moved = run(tree, {"check"});
  // Exit 1, with docs/reqs.md:12 in the human report, shows the tag no longer counts for SW-1.
  EXPECT_EQ(moved.exit_code, 1);
  EXPECT_NE(moved.stdout_bytes.find("docs/reqs.md:12"), std::string::npos) << moved.stdout_bytes;
}

TEST(Sources, FaultsInSourcesAreManifestErrorsNamingTheirFile) {
  struct Case {
    const char* name;
    std::string requirement_file;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"an id the manifest declares too",
       "[[requirements]]\nid = \"SYS-1\"\nrequired_stages = [\"impl\"]\n",
       "vouchline: reqs/a.toml:2: manifest_error: requirements id: found \"SYS-1\" here, already "
       "declared at vouchline.toml:4; allowed: each id once across all sources\n"},
      {"an unknown parent",
       "[[requirements]]\nid = \"R\"\nparents = [\"SYS-9\"]\nrequired_stages = [\"impl\"]\n",
       "vouchline: reqs/a.toml:3:11: manifest_error: requirements parents: found \"SYS-9\" for "
       "\"R\", which no source declares; allowed: ids of declared requirements\n"},
      {"a cycle",
       "[[requirements]]\nid = \"A\"\nparents = [\"B\"]\nrequired_stages = [\"impl\"]\n"
       "[[requirements]]\nid = \"B\"\nparents = [\"A\"]\nrequired_stages = [\"impl\"]\n",
       "vouchline: reqs/a.toml:7:11: manifest_error: requirements parents: found a cycle A -> B "
       "-> A; allowed: parents that lead up to requirements without parents\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.write("vouchline.toml",
               "[sources]\nrequirements = [\"reqs/*.toml\"]\n"
               "[[requirements]]\nid = \"SYS-1\"\nrequired_stages = [\"impl\"]\n");
    tree.write("reqs/a.toml", c.requirement_file);
    // This tag satisfies SYS-1, so the only fault left is the one in reqs/a.toml.
    tree.write("src/lib.rs", "// [impl->SYS-1]\npub fn f() {}\n");
    const auto r = run(tree, {"check", "--json"});
    // On a manifest error the exit code is 2, and stdout stays empty even with --json; the whole
    // message goes to stderr.
    EXPECT_EQ(r.exit_code, 2) << r.stdout_bytes;
    EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
    EXPECT_EQ(r.stderr_bytes, c.diagnostic);
  }
}

}  // namespace
