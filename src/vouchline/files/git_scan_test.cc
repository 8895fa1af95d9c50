// [scan] git = "on" and --changed-since against real repositories made with
// the git command in temporary directories.
#include "vouchline/files/git_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/checker_run.h"
#include "support/git_repo.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"
#include "vouchline/trace/check.h"

namespace vouchline {
namespace {

namespace fs = std::filesystem;
using test_support::git;
using test_support::TempTree;

constexpr std::string_view kGitManifest =
    "[scan]\nroots = [\".\"]\ngit = \"on\"\n[[requirements]]\nid = \"REQ-A-001\"\n"
    "required_stages = [\"unit\"]\n";
constexpr std::string_view kWellPlaced = "// [unit->REQ-A-001]\n#[test]\nfn covers() {}\n";
constexpr std::string_view kDisplaced = "// [unit->REQ-A-001]\nconst N: usize = 3;\n";

std::vector<std::string> listed(const fs::path& root) {
  auto files = git_listed_files(root);
  if (!files.ok()) {
    ADD_FAILURE() << describe(files.error());
    return {};
  }
  return files.value();
}

placement::Finished run(const fs::path& dir, const std::vector<std::string>& args) {
  return test_support::run_checker(VOUCHLINE_EXE, dir, args);
}

TEST(GitScan, ListsTrackedAndUntrackedUnignoredFiles) {
  TempTree tree;
  TempTree home;
  tree.write("src/a.rs", "");
  tree.write("src/gen.rs", "");  // ignored, but tracked: still listed
  tree.write(".gitignore", "target/\ngen.rs\n*.log\n");
  test_support::git_init_and_commit(tree.root());
  git(tree.root(), {"add", "-f", "src/gen.rs"});
  git(tree.root(), {"commit", "-q", "-m", "gen"});
  tree.write("src/new.rs", "");           // untracked, not ignored
  tree.write("src/deep/er/n.rs", "");     // in an untracked directory
  tree.write("target/package/a.rs", "");  // ignored directory
  tree.write("x.log", "");                // ignored by pattern
  tree.write("src/sub/.gitignore", "local.rs\n");
  tree.write("src/sub/local.rs", "");  // ignored by a nested .gitignore
  tree.write("src/sub/kept.rs", "");
  tree.write(".git/info/exclude", "private.rs\n");
  tree.write("private.rs", "");  // ignored by .git/info/exclude
  home.write("excludes", "secret.rs\n");
  git(tree.root(), {"config", "core.excludesFile", (home.root() / "excludes").string()});
  tree.write("secret.rs", "");  // ignored by core.excludesFile
  tree.write("name\nwith newline.rs", "");
  tree.write("bad\xff.rs", "");
  EXPECT_EQ(listed(tree.root()),
            (std::vector<std::string>{".gitignore", "bad\xff.rs", "name\nwith newline.rs",
                                      "src/a.rs", "src/deep/er/n.rs", "src/gen.rs", "src/new.rs",
                                      "src/sub/.gitignore", "src/sub/kept.rs"}));
}

// The files listed are those git itself lists (tracked, and untracked but
// not ignored) over the ignore rules' corners: negation, directory-only and
// anchored patterns, "**", a nested .gitignore taking back its parent's
// pattern, a file re-included below an ignored directory (which stays
// ignored), tracked files below an ignored directory, ignore files above a
// project that is a subdirectory, a byte order mark and CRLF line ends, a
// nested repository, and names that look like patterns.
TEST(GitScan, ListsWhatGitListsOverTheIgnoreRules) {
  TempTree tree;
  TempTree home;
  tree.write(".gitignore",
             "\xEF\xBB\xBF*.tmp\r\nbuild/\n/top_only.rs\n**/gen/**\n!keep.tmp\nlogs\n"
             "doc/*.html\n\\!bang.rs\n");
  tree.write("app/.gitignore", "!*.tmp\nlocal/\n");
  tree.write("app/src/.gitignore", "/x.rs\n!/logs\n");
  tree.write("app/src/a.rs", "");
  tree.write("app/src/tracked_then_ignored.rs", "");
  test_support::git_init_and_commit(tree.root());
  tree.write("app/src/.gitignore", "/x.rs\n!/logs\ntracked_then_ignored.rs\n");
  tree.write("build/tracked.rs", "");
  git(tree.root(), {"add", "-f", "build/tracked.rs"});
  git(tree.root(), {"commit", "-q", "-m", "forced"});
  tree.write("build/untracked.rs", "");       // below an ignored directory
  tree.write("build/.gitignore", "!*.rs\n");  // cannot take it back
  tree.write("a.tmp", "");
  tree.write("keep.tmp", "");
  tree.write("app/b.tmp", "");  // taken back below app/
  tree.write("app/local/l.rs", "");
  tree.write("app/src/x.rs", "");
  tree.write("app/src/sub/x.rs", "");  // "/x.rs" is anchored to app/src
  tree.write("top_only.rs", "");
  tree.write("app/top_only.rs", "");
  tree.write("deep/gen/out/g.rs", "");
  tree.write("deep/generated.rs", "");
  tree.write("logs/l.txt", "");
  tree.write("app/src/logs/l.txt", "");  // a directory the parent's rule ignores, taken back
  tree.write("doc/a.html", "");
  tree.write("doc/api/b.html", "");  // "doc/*.html" does not cross a "/"
  tree.write("!bang.rs", "");
  tree.write("#hash.rs", "");
  tree.write("nested/n.rs", "");
  test_support::git_init_and_commit(tree.root() / "nested");  // a repository of its own
  tree.write("app/src/new.rs", "");
  const std::string theirs =
      git(tree.root(), {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  std::vector<std::string> expected;
  for (std::size_t at = 0; at < theirs.size();) {
    const std::size_t end = theirs.find('\0', at);
    std::string path = theirs.substr(at, end - at);
    if (!path.ends_with('/')) expected.push_back(std::move(path));  // "nested/"
    at = end + 1;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed(tree.root()), expected);
  // The project is app/: the ignore files above it hold there too.
  std::vector<std::string> below_app;
  for (const std::string& path : expected) {
    if (path.starts_with("app/")) below_app.push_back(path.substr(4));
  }
  EXPECT_EQ(listed(tree.root() / "app"), below_app);
}

TEST(GitScan, SubdirectoryWorktreeShallowCloneAndSubmodule) {
  TempTree tree;
  tree.write("repo/app/src/a.rs", "");
  tree.write("repo/other/b.rs", "");
  tree.write("lib/l.rs", "");
  test_support::git_init_and_commit(tree.root() / "lib");
  test_support::git_init_and_commit(tree.root() / "repo");
  const fs::path repo = tree.root() / "repo";
  git(repo, {"submodule", "add", "-q", (tree.root() / "lib").string(), "app/lib"});
  git(repo, {"commit", "-q", "-m", "submodule"});
  // The project is a subdirectory: paths are relative to it, the submodule is not entered.
  EXPECT_EQ(listed(repo / "app"), (std::vector<std::string>{"src/a.rs"}));
  // A linked work tree of the same repository.
  git(repo, {"worktree", "add", "-q", "-b", "side", (tree.root() / "linked").string()});
  tree.write("linked/app/src/only_here.rs", "");
  EXPECT_EQ(listed(tree.root() / "linked/app"),
            (std::vector<std::string>{"src/a.rs", "src/only_here.rs"}));
  // A shallow clone, and a clone whose submodule was never checked out.
  git(tree.root(), {"clone", "-q", "--depth", "1", "file://" + repo.string(), "shallow"});
  EXPECT_EQ(listed(tree.root() / "shallow/app"), (std::vector<std::string>{"src/a.rs"}));
  EXPECT_TRUE(fs::is_empty(tree.root() / "shallow/app/lib"));
}

TEST(GitScan, CheckWithGitOnScansWhatGitWouldCommitAndWritesNothingUnderGit) {
  TempTree tree;
  tree.write("vouchline.toml", std::string(kGitManifest) + "[placement]\nenforce = \"on\"\n");
  tree.write(".gitignore", "target/\n");
  tree.write("src/a_test.rs", kWellPlaced);
  test_support::git_init_and_commit(tree.root());
  tree.write("target/package/a_test.rs", kWellPlaced);  // would be a second copy
  tree.write("target/notes.txt", "");                   // ignored: not counted either
  tree.write("src/untracked.rs", kDisplaced);           // untracked, not ignored: scanned
  tree.write("src/a_test.rs", std::string(kWellPlaced) + "// edited\n");  // unstaged edit
  const auto before = test_support::snapshot_tree(tree.root() / ".git");
  const auto r = run(tree.root(), {"check", "--json"});
  const auto changed = run(tree.root(), {"check", "--json", "--changed-since", "HEAD"});
  EXPECT_EQ(
      test_support::snapshot_differences(before, test_support::snapshot_tree(tree.root() / ".git")),
      "");
  EXPECT_EQ(r.exit_code, 1) << r.stderr_bytes;
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  std::vector<std::string> paths;
  for (const auto& f : report["findings"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, std::vector<std::string>{"src/untracked.rs"}) << report.dump(2);
  EXPECT_EQ(report["summary"]["filesScanned"], 3) << report.dump(2);  // manifest, a_test, untracked
  // What git would commit but no row reads is counted, never dropped in silence.
  EXPECT_EQ(report["summary"]["filesSkippedUnknownType"], 1) << report.dump(2);
  EXPECT_EQ(report["skippedUnknownTypes"],
            nlohmann::json::parse(R"([{"kind": ".gitignore", "files": 1}])"));
  EXPECT_EQ(changed.exit_code, 1) << changed.stderr_bytes;
}

TEST(GitScan, GitOnOutsideAWorkTreeIsAManifestError) {
  TempTree tree;
  tree.write("vouchline.toml", kGitManifest);
  tree.write("src/a_test.rs", kWellPlaced);
  const auto r = run(tree.root(), {"check"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.stdout_bytes.empty());
  EXPECT_NE(r.stderr_bytes.find("vouchline.toml:3:7: manifest_error: scan git: found \"on\", but "),
            std::string::npos)
      << r.stderr_bytes;
  EXPECT_NE(r.stderr_bytes.find("is not inside a git work tree"), std::string::npos)
      << r.stderr_bytes;
}

TEST(GitScan, IgnoreFilesAgainstTheManifestOrARootAndOddNames) {
  TempTree tree;
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\", \"gen\"]\ngit = \"on\"\n[[requirements]]\n"
             "id = \"REQ-A-001\"\nrequired_stages = [\"unit\"]\n");
  // The manifest ignored by git is still read; a root git ignores is named.
  tree.write(".gitignore",
             "vouchline.toml\ngen/\n# odd lines: \n\\#not-a-comment\n!\n  \r\n\xff\n");
  tree.write("src/a_test.rs", kWellPlaced);
  tree.write("gen/g.rs", kDisplaced);
  test_support::git_init_and_commit(tree.root());
  const auto ignored_root = run(tree.root(), {"check"});
  EXPECT_EQ(ignored_root.exit_code, 2);
  EXPECT_NE(ignored_root.stderr_bytes.find(
                "vouchline.toml:2:17: manifest_error: scan roots: found \"gen\", under which git "
                "would commit no file"),
            std::string::npos)
      << ignored_root.stderr_bytes;
  // Without the ignored root: a correct report, with names git holds byte for byte.
  tree.write("vouchline.toml", std::string(kGitManifest));
  tree.write("src/bad\xff.rs", kDisplaced);
  tree.write("src/new\nline.rs", kDisplaced);
  const auto r = run(tree.root(), {"check", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.stderr_bytes;
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  std::vector<std::string> paths;
  for (const auto& f : report["findings"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"src/bad\uFFFD.rs", "src/new\nline.rs"}))
      << report.dump(2);
}

TEST(GitScan, CorruptRepositoriesAreClearErrors) {
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Row> rows = {
      {"garbage HEAD",
       [](const fs::path& root) { std::ofstream(root / ".git/HEAD") << "garbage\n"; }},
      {"truncated index", [](const fs::path& root) { fs::resize_file(root / ".git/index", 20); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree tree;
    tree.write("vouchline.toml", kGitManifest);
    tree.write("src/a_test.rs", kWellPlaced);
    test_support::git_init_and_commit(tree.root());
    row.spoil(tree.root());
    const auto r = run(tree.root(), {"check"});
    EXPECT_EQ(r.exit_code, 2) << r.stdout_bytes;
    EXPECT_TRUE(r.stdout_bytes.empty());
    EXPECT_NE(r.stderr_bytes.find("manifest_error: scan git: found \"on\", but "),
              std::string::npos)
        << r.stderr_bytes;
    EXPECT_EQ(std::count(r.stderr_bytes.begin(), r.stderr_bytes.end(), '\n'), 1) << r.stderr_bytes;
  }
}

TEST(GitScan, ChangedFilesAreThoseThatDifferFromTheRevision) {
  TempTree tree;
  tree.write(".gitignore", "*.log\n");
  for (const char* name : {"same.rs", "committed.rs", "staged.rs", "unstaged.rs"}) {
    tree.write(std::string("src/") + name, "");
  }
  test_support::git_init_and_commit(tree.root());
  git(tree.root(), {"tag", "base"});
  tree.write("src/committed.rs", "1");
  git(tree.root(), {"commit", "-q", "-am", "change"});
  tree.write("src/staged.rs", "1");
  git(tree.root(), {"add", "src/staged.rs"});
  tree.write("src/unstaged.rs", "1");
  tree.write("src/untracked.rs", "");
  tree.write("src/ignored.log", "");
  auto changed = git_changed_files(tree.root(), "base");
  ASSERT_TRUE(changed.ok()) << describe(changed.error());
  EXPECT_EQ(std::vector<std::string>(changed.value().begin(), changed.value().end()),
            (std::vector<std::string>{"src/committed.rs", "src/staged.rs", "src/unstaged.rs",
                                      "src/untracked.rs"}));
  // From a subdirectory project, relative to it.
  auto sub = git_changed_files(tree.root() / "src", "HEAD~1");
  ASSERT_TRUE(sub.ok()) << describe(sub.error());
  EXPECT_EQ(sub.value().count("committed.rs"), 1u);
  for (const std::string rev : {"no-such-branch", "HEAD~5", "0123456789abcdef"}) {
    auto bad = git_changed_files(tree.root(), rev);
    ASSERT_FALSE(bad.ok()) << rev;
    EXPECT_EQ(bad.error().kind, "usage_error");
    EXPECT_NE(bad.error().message.find("--changed-since " + rev + ":"), std::string::npos)
        << bad.error().message;
  }
}

TEST(GitScan, ChangedSinceReportsTagFindingsOnlyForChangedFilesAndKeepsCoverageWhole) {
  TempTree tree;
  tree.write("vouchline.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"unit\"]\n"
             "[[requirements]]\nid = \"REQ-B-001\"\nrequired_stages = [\"unit\"]\n");
  // An old misplaced tag and an old malformed one: not this change's fault.
  tree.write("src/old.rs", std::string(kDisplaced) + "// [unit ->REQ-A-001]\n");
  tree.write("src/b_test.rs", "// [unit->REQ-B-001]\n#[test]\nfn b() {}\n");
  tree.write("src/a_test.rs", kWellPlaced);
  test_support::git_init_and_commit(tree.root());
  git(tree.root(), {"branch", "base"});
  tree.write("src/new.rs", "// [unit->REQ-Z-404]\n#[test]\nfn z() {}\n// [unit=>REQ-B-001]\n");
  fs::remove(tree.root() / "src/b_test.rs");  // drops the only tag of REQ-B-001
  // (a deleted file holds no tag to judge, so only src/new.rs counts as changed)
  const auto r = run(tree.root(), {"check", "--json", "--changed-since", "base"});
  EXPECT_EQ(r.exit_code, 1) << r.stderr_bytes;
  const auto report = nlohmann::json::parse(r.stdout_bytes);
  std::vector<std::string> found;
  for (const auto& f : report["findings"]) {
    found.push_back(std::string(f["code"]) + " " + std::string(f.value("path", "")));
  }
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 3u) << report.dump(2);
  EXPECT_EQ(found[1], "malformed_tag src/new.rs");
  EXPECT_EQ(found[2], "unknown_requirement src/new.rs");
  EXPECT_EQ(found[0].rfind("incomplete_stage", 0), 0u) << found[0];  // coverage still judged whole
  EXPECT_EQ(report["settings"]["changedSince"], "base");
  EXPECT_EQ(report["summary"]["filesChanged"], 1);
  // Every form says how far the tag findings were narrowed.
  const auto human = run(tree.root(), {"check", "--changed-since", "base"});
  EXPECT_NE(human.stdout_bytes.find("tags judged in 1 file changed since base"), std::string::npos)
      << human.stdout_bytes;
  const auto html = run(tree.root(), {"check", "--format", "html", "--changed-since", "base"});
  EXPECT_NE(html.stdout_bytes.find("<li>Tags judged in 1 file changed since base</li>"),
            std::string::npos)
      << html.stdout_bytes;
  const auto plain = run(tree.root(), {"check", "--json"});
  EXPECT_EQ(nlohmann::json::parse(plain.stdout_bytes)["settings"]["changedSince"], nullptr);
  EXPECT_EQ(nlohmann::json::parse(plain.stdout_bytes)["summary"]["filesChanged"], nullptr);
  // A revision git cannot resolve, or no repository at all: exit 2 naming it.
  const auto bad = run(tree.root(), {"check", "--changed-since", "nope"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.stderr_bytes.find("usage_error: --changed-since nope: not a revision"),
            std::string::npos)
      << bad.stderr_bytes;
  TempTree plain_dir;
  plain_dir.write("vouchline.toml", "[[requirements]]\nid = \"R\"\nrequired_stages = [\"unit\"]\n");
  const auto outside = run(plain_dir.root(), {"check", "--changed-since", "main"});
  EXPECT_EQ(outside.exit_code, 2);
  EXPECT_NE(outside.stderr_bytes.find("--changed-since main: "), std::string::npos)
      << outside.stderr_bytes;
  EXPECT_NE(outside.stderr_bytes.find("is not inside a git work tree"), std::string::npos);
}

// A revision git cannot resolve is told before anything is scanned: a scan
// that would fail (here on a file too large to read) is never reached.
TEST(GitScan, ABadRevisionIsToldBeforeTheScan) {
  TempTree tree;
  tree.write("vouchline.toml",
             "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"unit\"]\n");
  tree.write("src/a_test.rs", kWellPlaced);
  test_support::git_init_and_commit(tree.root());
  tree.write("src/big.rs", "");
  fs::resize_file(tree.root() / "src/big.rs", std::uintmax_t{300} << 30);  // sparse
  auto scanned = check_project(CheckOptions{tree.root(), {}, 1});
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(describe(scanned.error()).rfind("src/big.rs: io_error: cannot read: too large", 0), 0u)
      << describe(scanned.error());
  auto bad = check_project(CheckOptions{tree.root(), {}, 1, false, "no-such-branch"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, "usage_error") << describe(bad.error());
  EXPECT_NE(bad.error().message.find("--changed-since no-such-branch: not a revision"),
            std::string::npos)
      << bad.error().message;
}

}  // namespace
}  // namespace vouchline

namespace vouchline {
namespace {

TEST(GitHead, CommitModifiedAndAShareableOrigin) {
  TempTree tree;
  EXPECT_FALSE(git_head(tree.root()).has_value()) << "not a work tree";
  tree.write("app/a.rs", "one\n");
  tree.write("docs/d.md", "one\n");
  test_support::git_init_and_commit(tree.root());
  const std::string head = git(tree.root(), {"rev-parse", "HEAD"}).substr(0, 40);
  auto facts = git_head(tree.root() / "app");
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->commit, head);
  EXPECT_FALSE(facts->modified);
  EXPECT_EQ(facts->origin, "");
  // Untracked files are no change; an edit below the project root is, one
  // outside it is not.
  tree.write("app/new.rs", "");
  EXPECT_FALSE(git_head(tree.root() / "app")->modified);
  tree.write("docs/d.md", "two\n");
  EXPECT_FALSE(git_head(tree.root() / "app")->modified);
  EXPECT_TRUE(git_head(tree.root())->modified);
  tree.write("app/a.rs", "two\n");
  EXPECT_TRUE(git_head(tree.root() / "app")->modified);
  git(tree.root(), {"remote", "add", "origin", "https://user:secret@git.example/g/r.git"});
  EXPECT_EQ(git_head(tree.root())->origin, "https://git.example/g/r.git");
}

// What counts as modified is what git status counts, told from the index's
// file facts and, where they do not settle it, from the file's contents.
TEST(GitHead, ModifiedAsGitTellsIt) {
  struct Row {
    std::string_view what;
    std::vector<std::vector<std::string>> git_steps;  // git commands run after the change
    std::function<void(const TempTree&)> change;
    bool modified;
  };
  const std::vector<Row> table = {
      {"nothing", {}, [](const TempTree&) {}, false},
      {"touched, same contents",
       {},
       [](const TempTree& t) {
         fs::last_write_time(t.root() / "a.rs",
                             fs::last_write_time(t.root() / "a.rs") + std::chrono::hours(1));
       },
       false},
      {"same size, other contents", {}, [](const TempTree& t) { t.write("a.rs", "two\n"); }, true},
      {"deleted", {}, [](const TempTree& t) { fs::remove(t.root() / "a.rs"); }, true},
      {"made executable",
       {},
       [](const TempTree& t) {
         fs::permissions(t.root() / "a.rs", fs::perms::owner_exec, fs::perm_options::add);
       },
       true},
      {"staged and put back in the work tree",
       {{"add", "a.rs"}},
       [](const TempTree& t) { t.write("a.rs", "staged\n"); },
       true},
      {"replaced by a link",
       {},
       [](const TempTree& t) {
         fs::remove(t.root() / "a.rs");
         fs::create_symlink("b.rs", t.root() / "a.rs");
       },
       true},
      // The index's cached trees are whole and not HEAD's: compared entry by entry.
      {"committed, then HEAD moved back",
       {{"add", "c.rs"}, {"commit", "-q", "-m", "c"}, {"reset", "-q", "--soft", "HEAD~1"}},
       [](const TempTree& t) { t.write("c.rs", "sea\n"); },
       true},
      {"nothing, index of version 4",
       {{"update-index", "--index-version", "4"}},
       [](const TempTree&) {},
       false},
      {"deleted, index of version 4",
       {{"update-index", "--index-version", "4"}},
       [](const TempTree& t) { fs::remove(t.root() / "a.rs"); },
       true},
      {"deleted, but left out of a sparse checkout",
       {{"update-index", "--skip-worktree", "a.rs"}},
       [](const TempTree& t) { fs::remove(t.root() / "a.rs"); },
       false},
  };
  for (const Row& row : table) {
    TempTree tree;
    tree.write("a.rs", "one\n");
    tree.write("b.rs", "bee\n");
    tree.write("vouchline.toml", kGitManifest);
    test_support::git_init_and_commit(tree.root());
    row.change(tree);
    for (const auto& step : row.git_steps) git(tree.root(), step);
    if (row.what == "staged and put back in the work tree") tree.write("a.rs", "one\n");
    const auto facts = git_head(tree.root());
    ASSERT_TRUE(facts.has_value()) << row.what;
    EXPECT_EQ(facts->modified, row.modified) << row.what;
    // A check with git = "on" tells it from what its scan saw of the files.
    const placement::Finished checked = run(tree.root(), {"check", "--json"});
    const auto report = nlohmann::json::parse(checked.stdout_bytes, nullptr, false);
    ASSERT_TRUE(report.is_object()) << row.what << ": " << checked.stderr_bytes;
    EXPECT_EQ(report["project"]["modified"], row.modified) << row.what << " (check)";
    const bool status =
        !git(tree.root(), {"status", "--porcelain", "--untracked-files=no"}).empty();
    EXPECT_EQ(status, row.modified) << row.what << ": git status disagrees with the table";
  }
}

// The files a scan has seen are compared by what it saw, and not looked at
// again: seen facts that disagree with the index make the tree modified
// though the file on disk never changed.
TEST(GitHead, ComparesTheFilesAScanSawByWhatItSaw) {
  TempTree tree;
  tree.write("a.rs", "one\n");
  tree.write("b.rs", "bee\n");
  test_support::git_init_and_commit(tree.root());
  struct stat st {};
  ASSERT_EQ(::stat((tree.root() / "a.rs").c_str(), &st), 0);
  const SeenFile as_on_disk{static_cast<std::uint32_t>(st.st_mode), st.st_size, st.st_mtim.tv_sec,
                            st.st_mtim.tv_nsec};
  SeenFile grown = as_on_disk;
  grown.size += 1;
  SeenFile not_read;  // not regular: looked at again
  not_read.size = 99;
  const std::vector<std::pair<SeenFile, bool>> table = {
      {as_on_disk, false}, {grown, true}, {not_read, false}};
  for (const auto& [seen_a, modified] : table) {
    const SeenFiles seen{{"a.rs"}, {seen_a}, nullptr};
    int asked = 0;
    const auto facts = git_head(tree.root(), [&]() -> const SeenFiles* {
      ++asked;
      return &seen;
    });
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->modified, modified) << "seen size " << seen_a.size;
    EXPECT_EQ(asked, 1);
  }
  const auto nothing_seen = git_head(tree.root(), [] { return nullptr; });
  ASSERT_TRUE(nothing_seen.has_value());
  EXPECT_FALSE(nothing_seen->modified);
  // The index the scan listed its files from is the one compared: with the
  // index file gone since, the tree is not taken for modified.
  auto listed = git_index_files(tree.root());
  ASSERT_TRUE(listed.ok());
  const SeenFiles with_index{{"a.rs"}, {as_on_disk}, listed.value().index};
  fs::remove(tree.root() / ".git/index");
  const auto from_listing = git_head(tree.root(), [&] { return &with_index; });
  ASSERT_TRUE(from_listing.has_value());
  EXPECT_FALSE(from_listing->modified);
  const auto from_the_file = git_head(tree.root(), [] { return nullptr; });
  ASSERT_TRUE(from_the_file.has_value());
  EXPECT_TRUE(from_the_file->modified);
}

TEST(GitHead, RemoteAddressesLoseCredentialsAndBecomeUris) {
  struct Case {
    std::string_view url;
    std::string_view shared;
  };
  const Case cases[] = {
      {"https://git.example/g/r.git", "https://git.example/g/r.git"},
      {"https://tok@git.example/g/r.git", "https://git.example/g/r.git"},
      {"https://u:p@ss@git.example/g/r", "https://git.example/g/r"},
      {"https://git.example/g/r@v1", "https://git.example/g/r@v1"},
      {"ssh://git@git.example/g/r.git", "ssh://git.example/g/r.git"},
      {"git@git.example:g/r.git", "ssh://git.example/g/r.git"},
      {"/srv/git/r.git", ""},
      {"../r.git", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(shareable_remote_url(c.url), c.shared);
  }
}

}  // namespace
}  // namespace vouchline
