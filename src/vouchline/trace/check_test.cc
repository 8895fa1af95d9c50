#include "vouchline/trace/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "support/temp_tree.h"
#include "vouchline/report/report.h"

namespace vouchline {
namespace {

constexpr std::string_view kOneRequirement =
    "[scan]\nroots = [\".\"]\ngit = \"off\"\n{}[[requirements]]\nid = \"REQ-A-001\"\n"
    "required_stages = [\"unit\"]\n";

std::string manifest(std::string_view extra = "") {
  std::string text(kOneRequirement);
  text.replace(text.find("{}"), 2, extra);
  return text;
}

constexpr std::string_view kDisplaced =
    "// [unit->REQ-A-001]\nconst CASES: usize = 3;\n\n#[test]\nfn covers() {}\n";
constexpr std::string_view kWellPlaced = "// [unit->REQ-A-001]\n#[test]\nfn covers() {}\n";

std::vector<std::string> codes(const CheckReport& report) {
  std::vector<std::string> out;
  for (const Finding& f : report.findings) out.emplace_back(f.code);
  return out;
}

CheckReport check_ok(const test_support::TempTree& tree, std::vector<std::string> ids = {}) {
  auto result = check_project(CheckOptions{tree.root(), std::move(ids), 1});
  if (!result.ok()) {
    ADD_FAILURE() << describe(result.error());
    return {};
  }
  return std::move(result).value();
}

// Files under a directory root that no row reads are counted by kind (an
// extension as written, or a name without one), most files first, the same on
// any number of threads; excluded files and hidden directories are not.
TEST(Check, FilesOfNoKnownTypeAreCountedByKind) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest("exclude = [\"*.log\", \"build/\"]\n"));
  tree.write("src/a_test.rs", kWellPlaced);
  for (const char* path :
       {"docs/a.txt", "docs/b.txt", "docs/c.TXT", "src/d.txt", "LICENSE", "src/deep/LICENSE",
        ".gitignore", "logo.svg", "x.log", "build/y.txt", ".git/config", "README.MD"}) {
    tree.write(path, "");
  }
  const std::vector<UnknownType> expected = {
      {".txt", 3}, {"LICENSE", 2}, {".TXT", 1}, {".gitignore", 1}, {".svg", 1}};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    auto result = check_project(CheckOptions{tree.root(), {}, threads});
    ASSERT_TRUE(result.ok()) << describe(result.error());
    const CheckReport& report = result.value();
    EXPECT_EQ(report.summary.files_unknown_type, 8u);
    EXPECT_EQ(report.summary.files_scanned, 3u);  // the manifest, the test, README.MD
    ASSERT_EQ(report.unknown_types.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(report.unknown_types[i].kind, expected[i].kind) << i;
      EXPECT_EQ(report.unknown_types[i].files, expected[i].files) << i;
    }
  }
}

TEST(Check, ProjectIsFoundInTheNearestDirectoryAboveThatHoldsAManifest) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  tree.write("src/deep/a_test.rs", kWellPlaced);
  tree.write("inner/vouchline.toml", manifest());
  tree.write("inner/src/b.rs", "");
  const std::filesystem::path real = std::filesystem::canonical(tree.root());
  struct Row {
    std::filesystem::path start;
    bool search_parents;
    std::filesystem::path found;
  };
  const std::vector<Row> rows = {
      {tree.root(), true, tree.root()},  // the start itself, as given
      {tree.root() / "src/deep", true, real},
      {tree.root() / "src/deep/..", true, real},
      {tree.root() / "inner/src", true, real / "inner"},  // the nearest one wins
      {tree.root() / "inner", false, tree.root() / "inner"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start.string());
    auto found = find_project_root(row.start, row.search_parents);
    ASSERT_TRUE(found.ok()) << describe(found.error());
    EXPECT_EQ(found.value(), row.found);
  }
  // Paths in the report stay relative to the project root found.
  auto result = check_project(CheckOptions{tree.root() / "src/deep", {}, 1, true});
  ASSERT_TRUE(result.ok()) << describe(result.error());
  ASSERT_EQ(result.value().files.size(), 1u);
  EXPECT_EQ(result.value().files[0].path, "src/deep/a_test.rs");
  EXPECT_FALSE(result.value().failed());
  // Without the search, a directory with no manifest is an error.
  auto plain = check_project(CheckOptions{tree.root() / "src/deep", {}, 1});
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().kind, "manifest_error");
}

TEST(Check, FileRootsAreScannedBesideDirectories) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\", \"README.md\"]\n[[requirements]]\nid = \"REQ-A-001\"\n"
             "required_stages = [\"doc\", \"unit\"]\n");
  tree.write("README.md", "# Guide\n<!-- [doc->REQ-A-001] -->\nThe guide.\n");
  tree.write("src/a_test.rs", kWellPlaced);
  tree.write("other/b.md", "<!-- [doc->REQ-B-001] -->\n");  // outside every root
  const CheckReport report = check_ok(tree);
  std::vector<std::string> paths;
  for (const ScannedFile& file : report.files) paths.push_back(file.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"README.md", "src/a_test.rs"}));
  EXPECT_EQ(report.summary.files_scanned, 2u);
}

TEST(Check, ExcludedFilesAreNotScannedAndExcludedDirectoriesNotEntered) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\".\"]\n"
             "exclude = [\"target/\", \"/vendor\", \"*.gen.rs\", \"!keep.gen.rs\", "
             "\"docs/**/old.md\"]\n"
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"unit\"]\n");
  tree.write("src/a_test.rs", kWellPlaced);
  tree.write("src/x.gen.rs", "// [unit->REQ-Z-009]\n");
  tree.write("src/keep.gen.rs", "");
  tree.write("target/package/a_test.rs", kWellPlaced);
  tree.write("crates/c/target/b.rs", "// [unit->REQ-Z-009]\n");
  tree.write("vendor/v.rs", "// [unit->REQ-Z-009]\n");
  tree.write("src/vendor/v.rs", "");  // "/vendor" is anchored: this one stays
  tree.write("docs/a/b/old.md", "<!-- [doc->REQ-Z-009] -->\n");
  tree.write("docs/new.md", "");
  // An excluded directory is not entered: its dangling link is not even listed.
  std::filesystem::create_symlink("nowhere.rs", tree.root() / "crates/c/target/dangling.rs");
  std::vector<std::string> scanned;
  const auto result = check_project(CheckOptions{tree.root(), {}, 1});
  ASSERT_TRUE(result.ok()) << describe(result.error());
  EXPECT_TRUE(result.value().skipped_links.empty());
  for (const ScannedFile& file : result.value().files) scanned.push_back(file.path);
  EXPECT_EQ(scanned, std::vector<std::string>{"src/a_test.rs"});  // the only tagged file left
  // src/a_test.rs, src/keep.gen.rs, src/vendor/v.rs, docs/new.md and the manifest
  EXPECT_EQ(result.value().summary.files_scanned, 5u);
  EXPECT_FALSE(result.value().failed()) << codes(result.value()).size();
}

TEST(Check, DisplacedTagIsReportedAndStillCovers) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  tree.write("src/lib.rs", kDisplaced);
  const CheckReport r = check_ok(tree);
  EXPECT_EQ(codes(r), std::vector<std::string>{"misplaced_tag"});
  ASSERT_FALSE(r.findings.empty());
  EXPECT_EQ(r.findings[0].path, "src/lib.rs");
  EXPECT_EQ(r.findings[0].line, 1u);
  EXPECT_NE(r.findings[0].message.find("CASES"), std::string::npos) << r.findings[0].message;
  ASSERT_EQ(r.requirements.size(), 1u);
  EXPECT_TRUE(r.requirements[0].stages[2].complete);
  EXPECT_TRUE(r.failed());
}

TEST(Check, EnforceOffDropsOnlyPlacementFindings) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest("[placement]\nenforce = \"off\"\n"));
  tree.write("src/lib.rs", std::string(kDisplaced) + "// [uint->REQ-A-001]\nfn x() {}\n");
  EXPECT_EQ(codes(check_ok(tree)), std::vector<std::string>{"unknown_stage"});
}

TEST(Check, TagsForUndeclaredRequirementsAndUnknownStagesAreFindings) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  tree.write("src/lib.rs", std::string(kWellPlaced) +
                               "\n// [unit->REQ-Z-999]\n#[test]\nfn z() {}\n"
                               "\n// [Unit->REQ-A-001]\n#[test]\nfn y() {}\n");
  const CheckReport r = check_ok(tree);
  EXPECT_EQ(codes(r), (std::vector<std::string>{"unknown_requirement", "unknown_stage"}));
  EXPECT_EQ(r.findings[0].line, 5u);
  EXPECT_EQ(r.findings[1].line, 9u);
  // Neither names a near stage or id: REQ-Z-999 is three edits from REQ-A-001.
  EXPECT_EQ(r.findings[0].message,
            "the tag names REQ-Z-999, which vouchline.toml does not declare");
  EXPECT_EQ(r.findings[1].message,
            "\"Unit\" is not a stage (doc, impl, unit, int); did you mean unit?");
}

// The messages of misspelt stages and ids name what was most likely meant.
TEST(Check, UnknownStagesAndRequirementsNameTheNearestSpelling) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest() +
                                   "[[requirements]]\nid = \"REQ-B-010\"\n"
                                   "required_stages = [\"impl\"]\n");
  tree.write("src/lib.rs",
             "// [impl->REQ-B-01]\npub fn b() {}\n"        // one letter short
             "// [impl->REQ-B-100]\npub fn c() {}\n"       // two letters swapped
             "// [impl->REQ-A-01]\npub fn d() {}\n"        // one short of REQ-A-001
             "// [impl->REQ-C-999]\npub fn e() {}\n"       // nothing near
             "// [uint->REQ-A-001]\n#[test]\nfn u() {}\n"  // two neighbours swapped
             "// [in->REQ-A-001]\n#[test]\nfn v() {}\n"
             "// [Docs->REQ-A-001]\npub fn w() {}\n");
  const CheckReport r = check_ok(tree);
  std::vector<std::string> messages;
  for (const Finding& f : r.findings) {
    if (f.code != "incomplete_stage") messages.push_back(f.message);
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "the tag names REQ-B-01, which vouchline.toml does not declare; did you mean "
                "REQ-B-010?",
                "the tag names REQ-B-100, which vouchline.toml does not declare; did you mean "
                "REQ-B-010?",
                "the tag names REQ-A-01, which vouchline.toml does not declare; did you mean "
                "REQ-A-001?",
                "the tag names REQ-C-999, which vouchline.toml does not declare",
                "\"uint\" is not a stage (doc, impl, unit, int); did you mean unit?",
                "\"in\" is not a stage (doc, impl, unit, int); did you mean int?",
                "\"Docs\" is not a stage (doc, impl, unit, int); did you mean doc?",
            }));
}

// Text that would be a tag but for a space or its arrow, and a declared id
// written in another case, are malformed tags: reported with the spelling that
// would trace, never counted. Brackets of prose and code stay prose.
TEST(Check, NearMissesAreMalformedTagsAndProseStaysProse) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  tree.write("src/lib.rs",
             "// [unit ->REQ-A-001]\n"   // line 1
             "// [ unit->req-a-001 ]\n"  // 2: the id as declared
             "/* [impl=>REQ-Q-7] */\n"   // 3: undeclared, shaped like an id
             "// See [impl-trait], a[int - 1], [Idle -> Running] and [x => y].\n"  // 4
             "// [impl-> Setup] [doc - 2]\n"              // 5: a word and a number: prose
             "const S: &str = \"[unit ->REQ-A-001]\";\n"  // 6: in a string
             "// [unit->req-a-001]\n"                     // 7: a tag, id in another case
             "#[test]\nfn t() {}\n");
  const CheckReport r = check_ok(tree);
  std::vector<std::string> found;
  for (const Finding& f : r.findings) {
    found.push_back(fmt::format("{}:{}:{} {} {} {}: {}", f.path, f.line, f.column, f.code, f.stage,
                                f.requirement_id, f.message));
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "src/lib.rs:1:4 malformed_tag unit REQ-A-001: \"[unit ->REQ-A-001]\" is not a "
                "tag as written (a space before the arrow); write [unit->REQ-A-001]",
                "src/lib.rs:2:4 malformed_tag unit REQ-A-001: \"[ unit->req-a-001 ]\" is not a "
                "tag as written (a space after \"[\", a space before \"]\"); write "
                "[unit->REQ-A-001]",
                "src/lib.rs:3:4 malformed_tag impl REQ-Q-7: \"[impl=>REQ-Q-7]\" is not a tag as "
                "written (the arrow written \"=>\" for \"->\"); write [impl->REQ-Q-7]",
                "src/lib.rs:7:4 malformed_tag unit REQ-A-001: \"[unit->req-a-001]\" is not a tag "
                "as written (vouchline.toml declares the id as REQ-A-001); write "
                "[unit->REQ-A-001]",
                "vouchline.toml:4:0 incomplete_stage unit REQ-A-001: REQ-A-001 requires a unit "
                "tag, but none stands under the scan root (.)",
            }));
  // A malformed tag traces nothing; the file holds one tag (line 7).
  EXPECT_EQ(r.summary.tags, 1u);
  EXPECT_EQ(r.summary.tagged_files, 1u);
  // A file that holds only near-misses is no tagged file.
  tree.write("src/lib.rs", "// [unit ->REQ-A-001]\n#[test]\nfn t() {}\n");
  const CheckReport only = check_ok(tree);
  EXPECT_EQ(codes(only), (std::vector<std::string>{"malformed_tag", "incomplete_stage"}));
  EXPECT_EQ(only.summary.tagged_files, 0u);
  EXPECT_EQ(only.summary.tags, 0u);
}

TEST(Check, ScopingJudgesCoverageOnlyForNamedIdsButKeepsTagFindings) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\"]\n[[requirements]]\nid = \"A\"\nrequired_stages = "
             "[\"unit\"]\n[[requirements]]\nid = \"B\"\nrequired_stages = [\"impl\", \"doc\"]\n");
  tree.write("src/lib.rs", "// [unit->A]\nconst X: u8 = 1;\n\n// [impl->B]\npub fn b() {}\n");
  EXPECT_EQ(codes(check_ok(tree, {"B"})),
            (std::vector<std::string>{"misplaced_tag", "incomplete_stage"}));
  EXPECT_EQ(codes(check_ok(tree, {"A"})), std::vector<std::string>{"misplaced_tag"});
  auto unknown = check_project(CheckOptions{tree.root(), {"C"}, 1});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().kind, "usage_error");
  EXPECT_NE(unknown.error().message.find("\"C\""), std::string::npos);
  // Every unknown id in one line; the option is named at the start, as in any usage error.
  auto two = check_project(CheckOptions{tree.root(), {"C", "A", "D"}, 1});
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(describe(two.error()),
            "usage_error: --ids: found \"C\", \"D\", which vouchline.toml does not declare; "
            "allowed: A, B");
}

TEST(Check, UnknownIdsInALongManifestNameOnlyTheFirstDeclaredIds) {
  test_support::TempTree tree;
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    text += "[[requirements]]\nid = \"R" + std::to_string(i) + "\"\nrequired_stages = [\"doc\"]\n";
  }
  tree.write("vouchline.toml", text);
  auto result = check_project(CheckOptions{tree.root(), {"X"}, 1});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message,
            "--ids: found \"X\", which vouchline.toml does not declare; allowed: R1, R2, R3, R4, "
            "R5, R6, R7, R8, R9, R10 and 2 more");
}

TEST(Check, UngrammaredTaggedFilesAreListedNotJudged) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"specs\"]\n[[requirements]]\nid = \"REQ-A-001\"\n"
             "required_stages = [\"impl\"]\n");
  tree.write("specs/Model.tla", "---- MODULE Model ----\n\\* [impl->REQ-A-001]\n\n====\n");
  tree.write("specs/Other.tla", "---- MODULE Other ----\n====\n");
  const CheckReport r = check_ok(tree);
  EXPECT_TRUE(r.findings.empty());
  ASSERT_EQ(r.unjudged_files.size(), 1u);
  EXPECT_EQ(r.unjudged_files[0].path, "specs/Model.tla");
  EXPECT_EQ(r.summary.files_scanned, 2u);
}

TEST(Check, ManyFilesOnSeveralThreadsGiveTheSameReportAsOne) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  // More files in one directory than one worker takes at a time, nested
  // directories, and files without tags, which leave nothing behind.
  for (int i = 0; i < 200; ++i) {
    tree.write("src/m" + std::to_string(i) + ".rs", i % 7 == 0 ? kDisplaced : kWellPlaced);
    tree.write("src/d" + std::to_string(i % 9) + "/e" + std::to_string(i % 4) + "/n" +
                   std::to_string(i) + ".rs",
               i % 3 == 0 ? kDisplaced : "fn plain() -> u32 { 1 }\n");
  }
  auto one = check_project(CheckOptions{tree.root(), {}, 1});
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one.value().findings.size(), 29u + 67u);
  EXPECT_EQ(one.value().summary.files_scanned, 401u);  // the manifest is a TOML file too
  EXPECT_TRUE(std::is_sorted(one.value().findings.begin(), one.value().findings.end(),
                             [](const Finding& a, const Finding& b) { return a.path < b.path; }));
  const std::string expected = render_json(one.value());
  for (unsigned threads : {2u, 3u, 8u}) {
    auto many = check_project(CheckOptions{tree.root(), {}, threads});
    ASSERT_TRUE(many.ok());
    EXPECT_EQ(render_json(many.value()), expected) << threads << " threads";
  }
}

TEST(Check, UnreadableFileIsAnErrorNamingTheFirstOne) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest());
  for (int i = 0; i < 100; ++i) tree.write("src/f" + std::to_string(i) + ".rs", kWellPlaced);
  tree.write("src/secret.rs", kWellPlaced);
  tree.write("src/z/secret.rs", kWellPlaced);
  test_support::open_to_all(tree.root());
  chmod((tree.root() / "src/z/secret.rs").c_str(), 0);
  chmod((tree.root() / "src/secret.rs").c_str(), 0);
  // Root reads any file, so the check runs without privileges. Whichever
  // worker meets which file first, the error names the first path.
  const int status = test_support::run_unprivileged([&] {
    for (unsigned threads : {1u, 4u}) {
      auto result = check_project(CheckOptions{tree.root(), {}, threads});
      if (result.ok() || result.error().kind != "io_error" ||
          result.error().where != "src/secret.rs") {
        return 1;
      }
    }
    return 0;
  });
  if (status < 0) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "expected an io_error naming src/secret.rs";
}

}  // namespace
}  // namespace vouchline
