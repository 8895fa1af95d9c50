/*
 * Tests for walk_files, walk_roots and normalize_root, each building a temporary tree of files,
 * links, FIFOs or locked directories and checking what the walk lists, skips, passes over or
 * reports as an error. Most cases go through walk_roots, which returns sorted paths and optionally
 * the skipped links. Cases about threads, exceptions and refused files call walk_files directly,
 * with one and with four workers. Either way the expected result must not depend on scheduling.
 */
#include "vouchline/files/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

#include "support/temp_tree.h"

namespace vouchline {
namespace {

// The `wanted` predicate for every case here: only paths ending in .rs or .md, so .txt, .png and
// LICENSE files are refused.
bool is_source(std::string_view path) {
  return path.ends_with(".rs") || path.ends_with(".md");
}

// On an error this records a failure with the error's description and returns an empty list, so
// the caller's comparison fails too instead of reading value() from a failed result.
std::vector<std::string> walk_ok(const test_support::TempTree& tree,
                                 const std::vector<std::string>& roots) {
  auto result = walk_roots(tree.root(), roots, is_source);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : describe(result.error()));
  return result.ok() ? result.value() : std::vector<std::string>{};
}

TEST(Walk, ListsWantedFilesSortedAndSkipsHiddenDirectories) {
  test_support::TempTree tree;
  tree.write("src/b.rs", "");
  tree.write("src/a.rs", "");
  tree.write("src/notes.txt", "");
  tree.write("docs/x.md", "");
  tree.write(".git/hooks/h.rs", "");
  tree.write("src/.cache/c.rs", "");
  tree.write(".hidden.rs", "");  // hidden files are scanned, only hidden directories are skipped
  // Sorting is byte order, so ".hidden.rs" comes before "docs/..." because '.' sorts before 'd';
  // .git/hooks/h.rs and src/.cache/c.rs sit under hidden directories and are absent.
  EXPECT_EQ(walk_ok(tree, {"."}),
            (std::vector<std::string>{".hidden.rs", "docs/x.md", "src/a.rs", "src/b.rs"}));
}

TEST(Walk, OverlappingRootsListEachFileOnce) {
  test_support::TempTree tree;
  tree.write("src/a.rs", "");
  tree.write("src/deep/b.rs", "");
  // "./src/deep/" normalizes to "src/deep", which lies inside "src", and "." covers both; each
  // file still appears once.
  EXPECT_EQ(walk_ok(tree, {"src", "./src/deep/", "."}),
            (std::vector<std::string>{"src/a.rs", "src/deep/b.rs"}));
}

TEST(Walk, AnExplicitHiddenRootIsScanned) {
  test_support::TempTree tree;
  tree.write(".github/ci.md", "");
  // Naming a hidden directory as a root walks it; only hidden directories found below a root are
  // skipped.
  EXPECT_EQ(walk_ok(tree, {".github"}), (std::vector<std::string>{".github/ci.md"}));
}

TEST(Walk, FileLinksAreReadOnceAndEverySkippedOneSaysWhy) {
  test_support::TempTree outside;
  outside.write("secret.rs", "");
  outside.write("dir/inner.rs", "");
  test_support::TempTree tree;
  tree.write("src/real.rs", "");
  tree.write("src/.cache/hidden.rs", "");
  tree.write("lib/shared.rs", "");
  tree.write("lib/notes.txt", "");
  const auto link = [&](const std::filesystem::path& target, const char* at) {
    std::filesystem::create_symlink(target, tree.root() / at);
  };
  link(tree.root() / "src/real.rs", "src/alias.rs");  // absolute, to a file the walk visits
  link("real.rs", "src/relative.rs");
  link(".cache/hidden.rs", "src/unhidden.rs");  // the walk skips hidden directories
  link("../lib/shared.rs", "src/a.rs");         // outside the roots: read under the first link
  link("../lib/shared.rs", "src/b.rs");
  link("../lib/notes.txt", "src/notes.rs");  // not wanted under its own name
  link(outside.root() / "secret.rs", "src/out.rs");
  link("missing.rs", "src/dangling.rs");
  link("../lib", "src/dir.rs");
  std::filesystem::create_directory_symlink(outside.root() / "dir", tree.root() / "src/dirlink");
  std::filesystem::create_directory_symlink(tree.root() / "src", tree.root() / "src/loop");
  ASSERT_EQ(mkfifo((tree.root() / "lib/pipe").c_str(), 0644), 0);
  link("../lib/pipe", "src/pipe.rs");

  std::vector<SkippedLink> skipped;
  // Only "src" is a root, so lib/shared.rs is reached through links alone: src/a.rs reads it
  // because it sorts before src/b.rs. src/notes.rs is wanted by its link name although its target
  // is a .txt file. The directory links dirlink and loop appear in neither list.
  const auto listed = walk_roots(tree.root(), {"src"}, is_source, &skipped);
  ASSERT_TRUE(listed.ok()) << describe(listed.error());
  EXPECT_EQ(listed.value(), (std::vector<std::string>{"src/a.rs", "src/notes.rs", "src/real.rs",
                                                      "src/unhidden.rs"}));
  std::vector<std::pair<std::string, std::string>> got;
  for (const SkippedLink& s : skipped) got.emplace_back(s.path, s.reason);
  // Skipped links come in path order, and a duplicate's reason names the path under which its
  // target was actually read.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"src/alias.rs", "duplicate of src/real.rs"},
                     {"src/b.rs", "duplicate of src/a.rs"},
                     {"src/dangling.rs", "leads to no file"},
                     {"src/dir.rs", "leads to a directory; directory links are not followed"},
                     {"src/out.rs", "leads outside the project"},
                     {"src/pipe.rs", "leads to something other than a regular file"},
                     {"src/relative.rs", "duplicate of src/real.rs"},
                 }));
}

TEST(Walk, ALinkedRootIsWalkedUnderItsOwnName) {
  test_support::TempTree tree;
  tree.write("real/a.rs", "");
  std::filesystem::create_directory_symlink("real", tree.root() / "alias");
  std::filesystem::create_symlink("../real/a.rs", tree.root() / "real/b.rs");
  std::vector<SkippedLink> skipped;
  // The root is a directory link, so its files are listed as alias/...; real/b.rs, reached as
  // alias/b.rs, points at the file already read as alias/a.rs and becomes a duplicate of that
  // name.
  const auto listed = walk_roots(tree.root(), {"alias"}, is_source, &skipped);
  ASSERT_TRUE(listed.ok()) << describe(listed.error());
  EXPECT_EQ(listed.value(), (std::vector<std::string>{"alias/a.rs"}));
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].reason, "duplicate of alias/a.rs");
}

// Each worker's tasks end at a boundary: an exception from a visit or from
// listing a directory is an error naming the place, the other files are still
// visited, and the walk neither hangs nor ends the process.
TEST(Walk, AnExceptionInAWorkerIsAnErrorNamingWhereItHappened) {
  test_support::TempTree tree;
  // 200 files spread over src/d0 .. src/d6 by i % 7, plus src/bad/x.rs, make 201 candidates in
  // total.
  for (int i = 0; i < 200; ++i)
    tree.write("src/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".rs", "");
  tree.write("src/bad/x.rs", "");
  struct Row {
    const char* name;
    std::function<void(std::string_view)> visit;
    std::function<bool(std::string_view)> wanted;
    Error error;
    std::size_t visited;
  };
  const auto fine = [](std::string_view) {};
  // Row one: the throwing visit never increments the counter, so 201 - 1 = 200. Row two: the 28
  // files in d5 (i = 5, 12, ..., 194) throw, leaving 173; "f103" sorts before "f12" and before
  // every other d5 name, so its error is kept. Row three: `wanted` throws while src/bad is listed,
  // so the error names the directory and x.rs is never visited.
  const Row rows[] = {
      {"a visit runs out of memory",
       [](std::string_view path) {
         if (path == "src/d3/f10.rs") throw std::bad_alloc();
       },
       is_source, Error{"internal_error", "src/d3/f10.rs", "out of memory"}, 200},
      {"a visit throws",
       [](std::string_view path) {
         if (path.starts_with("src/d5/")) throw std::runtime_error("boom");
       },
       is_source, Error{"internal_error", "src/d5/f103.rs", "unexpected failure: boom"}, 173},
      {"listing a directory throws", fine,
       [](std::string_view path) {
         if (path == "src/bad/x.rs") throw 42;
         return is_source(path);
       },
       Error{"internal_error", "src/bad", "unexpected failure"}, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row runs on one and on four workers, so the kept error and the visit count must match
    // across thread counts.
    for (unsigned threads : {1u, 4u}) {
      std::atomic<std::size_t> visited = 0;
      const WalkOutcome walk = walk_files(tree.root(), {"src"}, row.wanted, threads,
                                          [&](unsigned, const WalkedFile& file) {
                                            row.visit(file.path);
                                            ++visited;
                                            return std::optional<Error>();
                                          });
      ASSERT_TRUE(walk.error.has_value());
      EXPECT_EQ(describe(*walk.error), describe(row.error));
      EXPECT_EQ(visited, row.visited);
    }
  }
}

TEST(Walk, MissingRootOrFifoRootIsAnError) {
  test_support::TempTree tree;
  ASSERT_EQ(mkfifo((tree.root() / "pipe.rs").c_str(), 0644), 0);
  // A missing path and a FIFO both fail as io_error, placed at the root exactly as it was written.
  for (const std::string root : {"nope", "pipe.rs"}) {
    SCOPED_TRACE(root);
    auto result = walk_roots(tree.root(), {root}, is_source);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, "io_error");
    EXPECT_EQ(result.error().where, root);
  }
}

TEST(Walk, FileRootsAreVisitedOnceUnderTheirPathAsWritten) {
  test_support::TempTree tree;
  tree.write("README.md", "");
  tree.write("src/a.rs", "");
  tree.write("lib/b.rs", "");
  tree.write("lib/c.rs", "");
  std::filesystem::create_symlink("lib/c.rs", tree.root() / "top.rs");
  std::filesystem::create_symlink("../lib/b.rs", tree.root() / "src/to_b.rs");
  struct Row {
    std::vector<std::string> roots;
    std::vector<std::string> listed;
    std::vector<std::string> skipped;
  };
  // Each row is roots, expected listing and expected skipped link paths. src/to_b.rs is listed
  // when lib/b.rs is no root's file, but skipped when lib/b.rs is itself a root.
  const std::vector<Row> rows = {
      {{"src", "README.md"}, {"README.md", "src/a.rs", "src/to_b.rs"}, {}},
      {{"./lib/b.rs"}, {"lib/b.rs"}, {}},
      // A file root inside a directory root is read once, by the directory's walk.
      {{"src", "src/a.rs"}, {"src/a.rs", "src/to_b.rs"}, {}},
      // A link in a walked directory to a file root is a duplicate of the root.
      {{"src", "lib/b.rs"}, {"lib/b.rs", "src/a.rs"}, {"src/to_b.rs"}},
      // A file root that is a link is read from its target, under its own name.
      {{"top.rs"}, {"top.rs"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.roots.front());
    std::vector<SkippedLink> skipped;
    auto result = walk_roots(tree.root(), row.roots, is_source, &skipped);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), row.listed);
    std::vector<std::string> skipped_paths;
    for (const SkippedLink& s : skipped) skipped_paths.push_back(s.path);
    EXPECT_EQ(skipped_paths, row.skipped);
  }
}

TEST(Walk, UnreadableDirectoryIsAnErrorNamingIt) {
  test_support::TempTree tree;
  tree.write("src/locked/a.rs", "");
  test_support::open_to_all(tree.root());
  // Mode 0 makes src/locked unreadable; with privileges dropped the walk must report an error
  // placed at that directory.
  chmod((tree.root() / "src/locked").c_str(), 0);
  // Root reads any directory, so the walk runs without privileges.
  const int status = test_support::run_unprivileged([&] {
    auto result = walk_roots(tree.root(), {"."}, is_source);
    return !result.ok() && result.error().where == "src/locked" ? 0 : 1;
  });
  // The mode is restored before the skip or the check, so the directory stays readable afterwards
  // whatever the outcome.
  chmod((tree.root() / "src/locked").c_str(), 0755);
  // A negative status means privileges could not be dropped here, so the case is skipped rather
  // than failed.
  if (status < 0) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "expected an error naming src/locked";
}

// Every regular file a directory walk lists and `wanted` refuses is handed to
// `passed_over`, on any number of threads; links, hidden and unentered
// directories and file roots are not.
TEST(Walk, RefusedFilesArePassedOverNotDropped) {
  test_support::TempTree tree;
  tree.write("src/a.rs", "");
  tree.write("src/notes.txt", "");
  tree.write("src/deep/LICENSE", "");
  tree.write("src/.cache/c.txt", "");
  tree.write("src/target/t.txt", "");
  tree.write("docs/x.txt", "");
  std::filesystem::create_symlink("notes.txt", tree.root() / "src/link.txt");
  // 150 refused .png files make the directory big enough that several workers can share its
  // entries.
  for (int i = 0; i < 150; ++i) tree.write("src/many/f" + std::to_string(i) + ".png", "");
  // src/target is refused by `enter`, so t.txt inside it is never listed and never passed over.
  const auto enter = [](std::string_view dir) { return dir != "src/target"; };
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::mutex mutex;
    std::multiset<std::string> passed;
    std::set<unsigned> workers;
    const WalkOutcome walk = walk_files(
        tree.root(), {"src", "docs/x.txt"}, is_source, threads,
        [](unsigned, const WalkedFile&) { return std::optional<Error>(); }, enter,
        [&](unsigned worker, std::string_view path) {
          const std::lock_guard lock(mutex);
          passed.emplace(path);
          // Worker indices run from 0 to threads-1, so every index seen must stay below `threads`.
          EXPECT_LT(worker, threads);
        });
    ASSERT_FALSE(walk.error.has_value()) << describe(*walk.error);
    // 152 = notes.txt + deep/LICENSE + the 150 .png files. a.rs is wanted; .cache is hidden;
    // target is not entered; link.txt is a link; docs/x.txt is a file root.
    EXPECT_EQ(passed.size(), 152u);
    EXPECT_EQ(passed.count("src/notes.txt"), 1u);
    EXPECT_EQ(passed.count("src/deep/LICENSE"), 1u);
    EXPECT_EQ(passed.count("src/many/f149.png"), 1u);
    for (const char* never :
         {"src/a.rs", "src/.cache/c.txt", "src/target/t.txt", "src/link.txt", "docs/x.txt"}) {
      EXPECT_EQ(passed.count(never), 0u) << never;
    }
  }
}

TEST(Walk, NormalizeRoot) {
  const std::pair<const char*, const char*> table[] = {
      {".", ""}, {"./", ""}, {"src", "src"}, {"./src/", "src"}, {"a//b/./c", "a/b/c"}, {"", ""}};
  for (const auto& [in, out] : table) EXPECT_EQ(normalize_root(in), out) << in;
}

}  // namespace
}  // namespace vouchline
