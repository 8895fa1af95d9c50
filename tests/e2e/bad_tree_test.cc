// Awkward project trees, run through the real binary: links that loop or
// dangle, pipes, unreadable entries, hostile file names, and files that change
// between the walk listing them and the scan opening them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/checker_run.h"
#include "support/temp_tree.h"
#include "support/traced_run.h"

namespace {

using Json = nlohmann::json;
using test_support::TempTree;

// Scans only src and declares one requirement, A, which needs an impl tag, so every expected
// summary below speaks of 1 requirement.
constexpr std::string_view kManifest =
    "[scan]\nroots = [\"src\"]\n[[requirements]]\nid = \"A\"\nrequired_stages = [\"impl\"]\n";
// An impl tag for A directly above a function: a correctly placed tag that covers A on its own.
constexpr std::string_view kCovered = "// [impl->A]\npub fn f() {}\n";
// STRAY is not declared in the manifest, so each file holding this text gives one
// unknown_requirement finding at the line of the tag.
constexpr std::string_view kStray = "// [impl->STRAY]\npub fn g() {}\n";

// Runs the built checker binary against the tree's root with the given arguments.
placement::Finished run(const TempTree& tree, const std::vector<std::string>& args) {
  return test_support::run_checker(VOUCHLINE_EXE, tree.root(), args);
}

// A project whose one requirement is covered by src/lib.rs.
void write_covered_project(const TempTree& tree) {
  // The baseline every case builds on, so that A is complete and any change in the outcome comes
  // from what the case adds.
  tree.write("vouchline.toml", kManifest);
  tree.write("src/lib.rs", kCovered);
}

// The target is stored as given; a relative target resolves from the directory holding the link.
// ASSERT_EQ here returns only from make_link, so a failed link marks the test failed but lets the
// caller go on.
void make_link(const std::string& target, const std::filesystem::path& at) {
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
}

// What a run must end with: an exit code and a part of standard output (a
// report) or of standard error (a diagnostic, with nothing on standard output).
struct Outcome {
  // 2 means a diagnostic on standard error; any other code means a report on standard output.
  int exit_code;
  // A substring that must appear, not the whole stream.
  std::string in_output;
};

// Picks the stream from the exit code and requires the other one empty: for {0, "1 tag in 1 of 1
// file scanned"} stderr must be empty and stdout must contain that text.
void expect_outcome(const placement::Finished& r, const Outcome& want) {
  EXPECT_EQ(r.exit_code, want.exit_code) << r.stdout_bytes << r.stderr_bytes;
  if (want.exit_code == 2) {
    EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
    EXPECT_NE(r.stderr_bytes.find(want.in_output), std::string::npos) << r.stderr_bytes;
  } else {
    EXPECT_TRUE(r.stderr_bytes.empty()) << r.stderr_bytes;
    EXPECT_NE(r.stdout_bytes.find(want.in_output), std::string::npos) << r.stdout_bytes;
  }
}

// One row per tree shape; build runs after write_covered_project on a fresh tree.
struct TreeCase {
  const char* name;
  std::function<void(const TempTree&)> build;  // adds to a project with src/lib.rs covered
  Outcome outcome;
};

// Each case gets its own tree, so links and pipes from one case never reach another.
TEST(BadTree, LinksAndSpecialFilesUnderTheRoots) {
  const TreeCase cases[] = {
      {"directory links that loop are not followed",
       [](const TempTree& t) {
         // A link from src to src itself, then two under sub that lead back up and back into sub;
         // an ok summary with 1 file scanned shows none of them was walked.
         make_link(".", t.root() / "src/loop");
         std::filesystem::create_directories(t.root() / "src/sub");
         make_link("..", t.root() / "src/sub/up");
         make_link("../sub", t.root() / "src/sub/again");
       },
       {0, "vouchline: ok: 0 findings; 1 of 1 requirement complete; 1 tag in 1 of 1 file scanned"}},
      {"file links that loop",
       [](const TempTree& t) {
         // Each file link points at the other, so resolving either one never ends; the expected
         // diagnostic names src/a.rs and stops the run with code 2.
         make_link("b.rs", t.root() / "src/a.rs");
         make_link("a.rs", t.root() / "src/b.rs");
       },
       {2,
        "vouchline: src/a.rs: io_error: cannot follow the link: Too many levels of symbolic "
        "links"}},
      {"file link to itself",
       [](const TempTree& t) { make_link("self.rs", t.root() / "src/self.rs"); },
       {2, "vouchline: src/self.rs: io_error: cannot follow the link: Too many levels"}},
      {"dangling file links lead to no file and are skipped",
       [](const TempTree& t) {
         // Neither target exists. The expected listing puts src/.#lib.rs before src/gone.rs, and
         // the run still succeeds because skipped links are not findings.
         make_link("missing.rs", t.root() / "src/gone.rs");
         make_link("nobody@host.1234:1700000000", t.root() / "src/.#lib.rs");
       },
       {0,
        "2 file link(s) skipped\n  src/.#lib.rs: leads to no file\n  src/gone.rs: leads to no "
        "file\nvouchline: ok: 0 findings; 1 of 1 requirement complete; 1 tag in 1 of 1 file "
        "scanned; 2 file links skipped\n"}},
      {"file link through a regular file leads nowhere",
       [](const TempTree& t) { make_link("lib.rs/x.rs", t.root() / "src/through.rs"); },
       {0, "  src/through.rs: leads to no file\n"}},
      {"file link to a project file outside the roots is read under its own path",
       [](const TempTree& t) {
         // lib is inside the project but outside the scan roots, so this file is reached only
         // through the link.
         t.write("lib/real.rs", kStray);
         // The finding is expected under the link's path, src/alias.rs, not under lib/real.rs.
         make_link("../lib/real.rs", t.root() / "src/alias.rs");
       },
       {1, "src/alias.rs:1: error[unknown_requirement]: STRAY"}},
      {"named pipe with a scanned extension is not a regular file",
       [](const TempTree& t) { ASSERT_EQ(mkfifo((t.root() / "src/pipe.rs").c_str(), 0644), 0); },
       {0, "1 tag in 1 of 1 file scanned"}},
      {"file link to a named pipe",
       [](const TempTree& t) {
         // The pipe sits at the project root, outside src, and is reached only through the link.
         ASSERT_EQ(mkfifo((t.root() / "pipe").c_str(), 0644), 0);
         // Listed as skipped with its reason; the run stays ok because the pipe is never opened as
         // a source.
         make_link("../pipe", t.root() / "src/pipe.rs");
       },
       {0, "  src/pipe.rs: leads to something other than a regular file\n"}},
      {"directory named like a source file",
       [](const TempTree& t) { t.write("src/dir.rs/inner.rs", kStray); },
       {1, "src/dir.rs/inner.rs:1: error[unknown_requirement]: STRAY"}},
      {"hidden directories are skipped",
       [](const TempTree& t) { t.write("src/.cache/x.rs", kStray); },
       {0, "1 tag in 1 of 1 file scanned"}},
  };
  // A fresh TempTree per case, so each case's entries are gone before the next one starts.
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    write_covered_project(tree);
    c.build(tree);
    expect_outcome(run(tree, {"check"}), c.outcome);
  }
}

// A file reached through links is read once: under its own path when a root's
// walk visits it, else under the first link to it. Every link not followed is
// listed with its reason in both reports and counted in the summary, so a run
// never drops a file in silence.
TEST(BadTree, FileLinksAreReadOnceAndEverySkippedLinkIsReported) {
  TempTree outside;
  outside.write("stray.rs", kStray);
  TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("src/a.rs", std::string(kCovered) + std::string(kStray));
  tree.write("lib/shared.rs", kStray);
  // b.rs leads to a.rs, which the walk of src reaches under its own path, so b.rs is skipped as
  // its duplicate.
  make_link("a.rs", tree.root() / "src/b.rs");
  // shared.rs lies outside the roots, so it is read under its first link, c.rs, and d.rs becomes
  // the duplicate of c.rs.
  make_link("../lib/shared.rs", tree.root() / "src/c.rs");
  make_link("../lib/shared.rs", tree.root() / "src/d.rs");
  // An absolute target in a different temporary tree, outside the project.
  make_link((outside.root() / "stray.rs").string(), tree.root() / "src/out.rs");

  const auto json_run = run(tree, {"check", "--json"});
  EXPECT_EQ(json_run.exit_code, 1) << json_run.stderr_bytes;
  const Json report = Json::parse(json_run.stdout_bytes);
  std::vector<std::string> paths;
  // One stray finding from a.rs and one from shared.rs read as c.rs; b.rs and d.rs add none.
  for (const Json& f : report["findings"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"src/a.rs", "src/c.rs"}));
  EXPECT_EQ(report["skippedLinks"], Json::parse(R"([
      {"path": "src/b.rs", "reason": "duplicate of src/a.rs"},
      {"path": "src/d.rs", "reason": "duplicate of src/c.rs"},
      {"path": "src/out.rs", "reason": "leads outside the project"}])"));
  // Two files read (a.rs and c.rs) against three links skipped.
  EXPECT_EQ(report["summary"]["filesScanned"], 2);
  EXPECT_EQ(report["summary"]["linksSkipped"], 3);

  const auto human = run(tree, {"check"});
  EXPECT_EQ(human.exit_code, 1);
  // 3 tags: two in a.rs and one in shared.rs as read through c.rs.
  EXPECT_NE(human.stdout_bytes.find("3 file link(s) skipped\n"
                                    "  src/b.rs: duplicate of src/a.rs\n"
                                    "  src/d.rs: duplicate of src/c.rs\n"
                                    "  src/out.rs: leads outside the project\n"
                                    "vouchline: FAIL: 2 findings (2 unknown_requirement); 1 of 1 "
                                    "requirement complete; 3 tags in 2 of 2 files scanned; 3 "
                                    "file links skipped\n"),
            std::string::npos)
      << human.stdout_bytes;
}

// A root that holds nothing but a link out of the project says so.
TEST(BadTree, ALinkOutOfTheProjectIsNotDroppedInSilence) {
  // The only copy of the covering tag lives outside the project.
  TempTree outside;
  outside.write("a.rs", kCovered);
  TempTree tree;
  tree.write("vouchline.toml", kManifest);
  std::filesystem::create_directories(tree.root() / "src");
  // With this link skipped, nothing covers A, so the run is expected to fail with code 1.
  make_link((outside.root() / "a.rs").string(), tree.root() / "src/a.rs");
  const auto r = run(tree, {"check"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stdout_bytes.find("1 file link(s) skipped\n  src/a.rs: leads outside the project\n"),
            std::string::npos)
      << r.stdout_bytes;
  // Zero files scanned, yet the skipped link still shows in the summary.
  EXPECT_NE(r.stdout_bytes.find("0 tags in 0 of 0 files scanned; 1 file link skipped\n"),
            std::string::npos)
      << r.stdout_bytes;
}

// Permissions bind only without root's privileges, so each run is made as "nobody".
TEST(BadTree, UnreadableEntriesUnderTheRootsAreErrorsNamingThem) {
  // One entry per kind of unreadable path; content decides whether a file or a directory is
  // locked.
  struct Row {
    const char* name;
    // chmod to 0 is applied to this path.
    std::string locked;   // made unreadable, relative to the project
    // When empty, a directory is made holding inner.rs with the stray tag.
    std::string content;  // written there when it is a file; empty for a directory
    Outcome outcome;
    std::string link = {};  // when not empty, a link at src/<link> to <locked>/inner.rs
  };
  const Row rows[] = {
      {"file",
       "src/secret.rs",
       std::string(kCovered),
       {2, "vouchline: src/secret.rs: io_error: cannot read: Permission denied"}},
      {"directory",
       "src/locked",
       "",
       {2, "vouchline: src/locked: io_error: cannot read directory: Permission denied"}},
      {"file whose extension is not scanned",
       "src/secret.bin",
       "x",
       {0, "1 tag in 1 of 1 file scanned"}},
      {"hidden directory", "src/.private", "", {0, "1 tag in 1 of 1 file scanned"}},
      {"file link into an unreadable directory",
       "locked",
       "",
       {2, "vouchline: src/through.rs: io_error: cannot follow the link: Permission denied"},
       "through.rs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree tree;
    write_covered_project(tree);
    // A directory row is made by writing inner.rs beneath it, which creates the directory.
    if (row.content.empty()) {
      tree.write(row.locked + "/inner.rs", kStray);
    } else {
      tree.write(row.locked, row.content);
    }
    // The target is relative to src, hence the leading "../".
    if (!row.link.empty())
      make_link("../" + row.locked + "/inner.rs", tree.root() / "src" / row.link);
    // Runs before the chmod, so the locked entry's mode of 0 is the last permission change made.
    test_support::open_to_all(tree.root());
    // Mode 0 removes every permission bit, including reading and, for a directory, listing it.
    ASSERT_EQ(chmod((tree.root() / row.locked).c_str(), 0), 0);
    // The predicate picks stderr for code 2 and stdout otherwise, as expect_outcome does; a
    // negative status means privileges could not be dropped and 0 means the predicate held.
    const int status = test_support::run_checker_unprivileged(
        VOUCHLINE_EXE, tree.root(), {"check"}, [&](const placement::Finished& r) {
          return r.exit_code == row.outcome.exit_code &&
                 (row.outcome.exit_code == 2 ? r.stderr_bytes : r.stdout_bytes)
                         .find(row.outcome.in_output) != std::string::npos;
        });
    // Restored before any skip or expectation, so TempTree can remove the tree; GTEST_SKIP then
    // ends the whole test, leaving the later rows unrun.
    chmod((tree.root() / row.locked).c_str(), 0755);  // so the tree can be removed
    if (status < 0) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(status, 0);
  }
}

// Every name sits in one tree and gives one finding, so a single run checks all the names
// together.
TEST(BadTree, EveryFileNameGivesValidJsonAndOneHumanLinePerFinding) {
  struct Row {
    std::string name;     // under src/
    std::string in_json;  // the path as the JSON report gives it
    std::string in_text;  // the path as the human report shows it
  };
  // Control bytes appear raw in JSON but as \xNN in the human report; the lone Latin-1 byte is
  // expected as U+FFFD in JSON, and only the text before it is checked in the human report.
  const Row rows[] = {
      {"with space.rs", "src/with space.rs", "src/with space.rs"},
      {"quote\".rs", "src/quote\".rs", "src/quote\".rs"},
      {"back\\slash.rs", "src/back\\slash.rs", "src/back\\slash.rs"},
      {"new\nline.rs", "src/new\nline.rs", "src/new\\x0aline.rs"},
      {"carriage\rreturn.rs", "src/carriage\rreturn.rs", "src/carriage\\x0dreturn.rs"},
      {"escape\x1b[2J.rs", "src/escape\x1b[2J.rs", "src/escape\\x1b[2J.rs"},
      {"latin1-\xe9.rs", "src/latin1-\xEF\xBF\xBD.rs", "src/latin1-"},
      {"-starts-with-dash.rs", "src/-starts-with-dash.rs", "src/-starts-with-dash.rs"},
      {"\xe2\x9c\x93 unicode.rs", "src/\xe2\x9c\x93 unicode.rs", "src/\xe2\x9c\x93 unicode.rs"},
  };
  TempTree tree;
  write_covered_project(tree);
  // Each file carries the stray tag, so each gives exactly one unknown_requirement finding.
  for (const Row& row : rows) tree.write("src/" + row.name, kStray);

  const auto json_run = run(tree, {"check", "--json"});
  EXPECT_EQ(json_run.exit_code, 1) << json_run.stderr_bytes;
  const Json report = Json::parse(json_run.stdout_bytes);  // throws when invalid
  std::vector<std::string> paths;
  for (const Json& f : report["findings"]) paths.push_back(f["path"]);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in_text);
    // Exactly once: a name must neither vanish nor turn into another row's path.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), row.in_json), 1);
  }
  // No other findings, since src/lib.rs covers A.
  EXPECT_EQ(report["findings"].size(), std::size(rows));

  // With nine findings, ten newlines are expected: one per finding and one for the summary.
  const auto human = run(tree, {"check"});
  EXPECT_EQ(human.exit_code, 1);
  // One line per finding and the summary: no name breaks a line.
  EXPECT_EQ(std::count(human.stdout_bytes.begin(), human.stdout_bytes.end(), '\n'),
            static_cast<std::ptrdiff_t>(std::size(rows) + 1))
      << human.stdout_bytes;
  // A raw carriage return or escape byte would let a name rewrite what the terminal shows.
  EXPECT_EQ(human.stdout_bytes.find('\r'), std::string::npos);
  EXPECT_EQ(human.stdout_bytes.find('\x1b'), std::string::npos);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in_text);
    // Prefixing a newline lets the first line match too, and requires each path to start a line.
    EXPECT_NE(("\n" + human.stdout_bytes).find("\n" + row.in_text), std::string::npos)
        << human.stdout_bytes;
  }
}

TEST(BadTree, DiagnosticNamingAnAwkwardFileStaysOneLine) {
  TempTree tree;
  write_covered_project(tree);
  // The link names itself, so following it loops; its name holds a newline and an escape byte.
  make_link("bad\nname\x1b.rs", tree.root() / "src/bad\nname\x1b.rs");
  const auto r = run(tree, {"check"});
  EXPECT_EQ(r.exit_code, 2);
  // The whole diagnostic is one line, with the newline and escape shown as \x0a and \x1b.
  EXPECT_EQ(r.stderr_bytes,
            "vouchline: src/bad\\x0aname\\x1b.rs: io_error: cannot follow the link: Too many "
            "levels of symbolic links\n");
}

// A file that changes between the walk listing it and the scan opening it.
// The change is made while the checker is held at that very open, so the
// outcome does not depend on timing.
TEST(BadTree, FileChangedBetweenListingAndReading) {
  TempTree outside;
  outside.write("stray.rs", kStray);
  // Used by the row that swaps b.rs for a link leading out of the project.
  const std::filesystem::path stray = outside.root() / "stray.rs";
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path& file)> change;
    Outcome outcome;
  };
  const Row rows[] = {
      {"removed",
       [](const auto& file) { std::filesystem::remove(file); },
       {2, "vouchline: src/b.rs: io_error: cannot read: No such file or directory"}},
      {"replaced by a named pipe",
       [](const auto& file) {
         std::filesystem::remove(file);
         // The path now names a pipe; opening it for reading could block, and the read is expected
         // to refuse it as not a regular file.
         ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
       },
       {2, "vouchline: src/b.rs: io_error: cannot read: not a regular file"}},
      {"replaced by a directory",
       [](const auto& file) {
         std::filesystem::remove(file);
         // Reading fails with the system's own message for a directory.
         std::filesystem::create_directory(file);
       },
       {2, "vouchline: src/b.rs: io_error: cannot read: Is a directory"}},
      {"replaced by a link out of the project",
       [&](const auto& file) {
         std::filesystem::remove(file);
         // The expected outcome shows the read does not follow the new link out of the project.
         std::filesystem::create_symlink(stray, file);
       },
       {2, "vouchline: src/b.rs: io_error: cannot read: not a regular file"}},
      {"rewritten with a stray tag",
       [](const auto& file) { std::ofstream(file, std::ios::trunc) << "\n\n"
                                                                   << kStray; },
       {1, "src/b.rs:3: error[unknown_requirement]: STRAY"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree tree;
    write_covered_project(tree);
    // b.rs also covers A, so each row's outcome comes from what the change does to it.
    tree.write("src/b.rs", kCovered);
    // The predicate is given the base name being opened, here compared with "b.rs"; the hook runs
    // once the checker reaches that open.
    const auto r = test_support::run_traced(
        VOUCHLINE_EXE, {"check"}, tree.root(), [](std::string_view name) { return name == "b.rs"; },
        [&] { row.change(tree.root() / "src/b.rs"); });
    // Without tracing the change could not be made at the open, so the row is skipped rather than
    // left to timing.
    if (!r.traced) GTEST_SKIP() << "this system does not allow tracing a child";
    EXPECT_TRUE(r.hook_ran) << "the checker never opened src/b.rs";
    // Repacked as a Finished so the same stream and exit checks apply as to an untraced run.
    expect_outcome(placement::Finished{r.exit_code, r.stdout_bytes, r.stderr_bytes}, row.outcome);
  }
}

TEST(BadTree, FileLinkChangedBetweenListingAndReadingDoesNotLeadOut) {
  TempTree outside;
  outside.write("stray.rs", kStray);
  TempTree tree;
  tree.write("vouchline.toml", kManifest);
  tree.write("lib/target.rs", kCovered);
  std::filesystem::create_directories(tree.root() / "src");
  // At listing time the link leads to a file inside the project, which covers A.
  make_link("../lib/target.rs", tree.root() / "src/alias.rs");
  // The read opens the link, or the target it was found to lead to: at that
  // moment the link is turned to a file outside the project.
  const auto r = test_support::run_traced(
      VOUCHLINE_EXE, {"check"}, tree.root(),
      [](std::string_view name) { return name == "alias.rs" || name == "target.rs"; },
      [&] {
        // Both names are matched since the read may open the link itself or its target.
        std::filesystem::remove(tree.root() / "src/alias.rs");
        std::filesystem::create_symlink(outside.root() / "stray.rs", tree.root() / "src/alias.rs");
      });
  if (!r.traced) GTEST_SKIP() << "this system does not allow tracing a child";
  EXPECT_TRUE(r.hook_ran) << "the checker never opened the link or its target";
  // An ok run with 1 tag shows the covering target was read, not the outside stray file.
  expect_outcome(placement::Finished{r.exit_code, r.stdout_bytes, r.stderr_bytes},
                 {0,
                  "vouchline: ok: 0 findings; 1 of 1 requirement complete; 1 tag in 1 of 1 file "
                  "scanned"});
}

}  // namespace
