#include "vouchline/trace/file_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "support/git_repo.h"
#include "support/temp_tree.h"

namespace vouchline {
namespace {

constexpr std::string_view kWellPlaced = "// [unit->REQ-A-001]\n#[test]\nfn covers() {}\n";

// A manifest with this [scan] table and one requirement.
std::string manifest(std::string_view scan) {
  return "[scan]\n" + std::string(scan) +
         "[[requirements]]\nid = \"REQ-A-001\"\nrequired_stages = [\"unit\"]\n";
}

// What a selection visited (sorted) and what it met besides.
struct Selected {
  std::vector<std::string> visited;
  FileSelection selection;
};

Result<Selected> select(const test_support::TempTree& tree, unsigned workers = 1) {
  auto manifest = load_manifest(tree.root());
  if (!manifest) return manifest.error();
  std::mutex mutex;
  std::vector<std::string> visited;
  std::vector<unsigned> counts(workers);
  auto selection = visit_selected_files(tree.root(), manifest.value(), workers,
                                        [&](unsigned worker, const WalkedFile& file) {
                                          const std::lock_guard lock(mutex);
                                          EXPECT_LT(worker, workers);
                                          visited.emplace_back(file.path);
                                          return std::optional<Error>();
                                        });
  if (!selection) return selection.error();
  std::sort(visited.begin(), visited.end());
  return Selected{std::move(visited), std::move(selection).value()};
}

// Files under a directory root that no row reads are counted by kind (an
// extension as written, or a name without one), most files first, the same on
// any number of workers; excluded files and hidden directories are not.
TEST(FileSelection, FilesOfNoKnownTypeAreCountedByKind) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             manifest("roots = [\".\"]\ngit = \"off\"\nexclude = [\"*.log\", \"build/\"]\n"));
  tree.write("src/a_test.rs", kWellPlaced);
  for (const char* path :
       {"docs/a.txt", "docs/b.txt", "docs/c.TXT", "src/d.txt", "LICENSE", "src/deep/LICENSE",
        ".gitignore", "logo.svg", "x.log", "build/y.txt", ".git/config", "README.MD"}) {
    tree.write(path, "");
  }
  const std::vector<UnknownType> expected = {
      {".txt", 3}, {"LICENSE", 2}, {".TXT", 1}, {".gitignore", 1}, {".svg", 1}};
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    auto result = select(tree, workers);
    ASSERT_TRUE(result.ok()) << describe(result.error());
    const FileSelection& s = result.value().selection;
    EXPECT_EQ(result.value().visited,
              (std::vector<std::string>{"README.MD", "src/a_test.rs", "vouchline.toml"}));
    EXPECT_EQ(s.unknown_files, 8u);
    ASSERT_EQ(s.unknown_types.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(s.unknown_types[i].kind, expected[i].kind) << i;
      EXPECT_EQ(s.unknown_types[i].files, expected[i].files) << i;
    }
  }
}

TEST(FileSelection, FileRootsAreVisitedBesideDirectories) {
  test_support::TempTree tree;
  tree.write("vouchline.toml", manifest("roots = [\"src\", \"README.md\"]\n"));
  tree.write("README.md", "# Guide\n<!-- [doc->REQ-A-001] -->\nThe guide.\n");
  tree.write("src/a_test.rs", kWellPlaced);
  tree.write("other/b.md", "<!-- [doc->REQ-B-001] -->\n");  // outside every root
  auto result = select(tree);
  ASSERT_TRUE(result.ok()) << describe(result.error());
  EXPECT_EQ(result.value().visited, (std::vector<std::string>{"README.md", "src/a_test.rs"}));
}

TEST(FileSelection, ExcludedFilesAreNotVisitedAndExcludedDirectoriesNotEntered) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             manifest("roots = [\".\"]\n"
                      "exclude = [\"target/\", \"/vendor\", \"*.gen.rs\", \"!keep.gen.rs\", "
                      "\"docs/**/old.md\"]\n"));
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
  auto result = select(tree);
  ASSERT_TRUE(result.ok()) << describe(result.error());
  EXPECT_TRUE(result.value().selection.skipped_links.empty());
  EXPECT_EQ(result.value().visited,
            (std::vector<std::string>{"docs/new.md", "src/a_test.rs", "src/keep.gen.rs",
                                      "src/vendor/v.rs", "vouchline.toml"}));
}

// With git = "on", the files git would commit: tracked ones and untracked ones
// no rule ignores, under the roots and not excluded; those of no known type
// are counted as a walk counts them.
TEST(FileSelection, GitModeVisitsWhatGitWouldCommit) {
  test_support::TempTree tree;
  tree.write("vouchline.toml",
             manifest("roots = [\"src\", \"docs\"]\ngit = \"on\"\nexclude = [\"src/skip/\"]\n"));
  tree.write(".gitignore", "*.gen.rs\nbuild/\n/gen/\n");
  tree.write("src/a_test.rs", kWellPlaced);
  tree.write("docs/notes.txt", "");
  test_support::git_init_and_commit(tree.root());
  tree.write("src/new.rs", "");      // untracked, not ignored
  tree.write("src/x.gen.rs", "");    // ignored
  tree.write("src/build/b.rs", "");  // in an ignored directory
  tree.write("src/skip/s.rs", "");   // excluded
  tree.write("docs/LICENSE", "");    // untracked, of no known type
  tree.write("other/o.rs", "");      // outside the roots
  auto result = select(tree, 2);
  ASSERT_TRUE(result.ok()) << describe(result.error());
  EXPECT_EQ(result.value().visited, (std::vector<std::string>{"src/a_test.rs", "src/new.rs"}));
  const FileSelection& s = result.value().selection;
  ASSERT_EQ(s.unknown_types.size(), 2u);
  EXPECT_EQ(s.unknown_types[0].kind, ".txt");
  EXPECT_EQ(s.unknown_types[1].kind, "LICENSE");
  EXPECT_EQ(s.unknown_files, 2u);

  // A root under which git would commit nothing is named, not passed over.
  tree.write("vouchline.toml", manifest("roots = [\"src\", \"gen\"]\ngit = \"on\"\n"));
  tree.write("gen/g.rs", "");
  auto ignored = select(tree);
  ASSERT_FALSE(ignored.ok());
  EXPECT_EQ(ignored.error().kind, "manifest_error");
  EXPECT_EQ(ignored.error().where, "vouchline.toml:2:17");
  EXPECT_NE(ignored.error().message.find("\"gen\", under which git would commit no file"),
            std::string::npos)
      << ignored.error().message;
}

}  // namespace
}  // namespace vouchline
