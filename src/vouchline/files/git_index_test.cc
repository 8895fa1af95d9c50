// The index reader against libgit2's reading of index files that git wrote.
#include "vouchline/files/git_index.h"

#include <git2.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/git_repo.h"
#include "support/temp_tree.h"

namespace vouchline {
namespace {

namespace fs = std::filesystem;
using test_support::git;
using test_support::TempTree;

// What libgit2 reads from the index file at `path`, in the reader's terms.
struct Seen {
  std::string path;
  std::uint32_t mode, size;
  std::int32_t mtime_seconds;
  std::uint32_t mtime_nanoseconds;
  int stage;
  bool skip_worktree, assume_valid;
  std::string id;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.path << " mode " << std::oct << s.mode << std::dec << " size " << s.size
             << " stage " << s.stage << " skip " << s.skip_worktree;
}

std::vector<Seen> by_libgit2(const fs::path& path) {
  git_libgit2_init();
  git_index* index = nullptr;
  EXPECT_EQ(git_index_open(&index, path.c_str()), 0);
  std::vector<Seen> out;
  for (std::size_t i = 0; i < git_index_entrycount(index); ++i) {
    const git_index_entry* e = git_index_get_byindex(index, i);
    out.push_back(Seen{e->path, e->mode, e->file_size, e->mtime.seconds, e->mtime.nanoseconds,
                       GIT_INDEX_ENTRY_STAGE(e),
                       (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0,
                       (e->flags & GIT_INDEX_ENTRY_VALID) != 0,
                       std::string(reinterpret_cast<const char*>(e->id.id), GIT_OID_RAWSZ)});
  }
  git_index_free(index);
  git_libgit2_shutdown();
  return out;
}

std::vector<Seen> by_reader(const GitIndex& index) {
  std::vector<Seen> out;
  for (const GitIndexEntry& e : index.entries) {
    out.push_back(Seen{std::string(index.path(e)), e.mode, e.file_size, e.mtime_seconds,
                       e.mtime_nanoseconds, e.stage(),
                       (e.flags_extended & kGitIndexSkipWorktree) != 0,
                       (e.flags & kGitIndexAssumeValid) != 0,
                       std::string(reinterpret_cast<const char*>(e.id.data()), e.id.size())});
  }
  return out;
}

// A repository whose index holds what the reader must tell apart: nested
// directories whose names sort around "/", an executable, a link and the
// three stages of a conflict.
void make_repository(const TempTree& tree) {
  tree.write("a.rs", "one\n");
  tree.write("sub/b.rs", "two\n");
  tree.write("sub/deeper/c.rs", "three\n");
  tree.write("sub/deeper/also/d.rs", "four\n");
  tree.write("sub/deeper/also-not/e.rs", "five\n");
  tree.write("sub/deeper/also.rs", "six\n");
  tree.write("z.sh", "#!/bin/sh\n");
  fs::permissions(tree.root() / "z.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink("a.rs", tree.root() / "link.rs");
  test_support::git_init_and_commit(tree.root());
  const auto head = [&] {
    const std::string out = git(tree.root(), {"rev-parse", "HEAD"});
    return out.substr(0, out.find('\n'));
  };
  const std::string base = head();
  tree.write("a.rs", "mine\n");
  git(tree.root(), {"commit", "-q", "-am", "mine"});
  const std::string ours = head();
  git(tree.root(), {"checkout", "-q", "-b", "other", base});
  tree.write("a.rs", "theirs\n");
  git(tree.root(), {"commit", "-q", "-am", "theirs"});
  const std::string theirs = head();
  git(tree.root(), {"checkout", "-q", "main"});
  git(tree.root(), {"read-tree", "-m", base, ours, theirs});  // a.rs in conflict
}

TEST(GitIndexReader, ReadsWhatLibgit2ReadsInEveryVersion) {
  TempTree tree;
  make_repository(tree);
  const fs::path index_path = tree.root() / ".git/index";
  struct Row {
    char version;
    std::vector<std::vector<std::string>> steps;
  };
  // Extended flags (left out of a sparse checkout, added with intent only)
  // make git write version 3.
  const std::vector<Row> rows = {
      {2, {{"update-index", "--index-version", "2"}}},
      {3,
       {{"update-index", "--skip-worktree", "sub/b.rs"},
        {"update-index", "--assume-unchanged", "z.sh"},
        {"add", "--intent-to-add", "new.rs"}}},
      {4, {{"update-index", "--index-version", "4"}}},
  };
  tree.write("new.rs", "new\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "version " << int{row.version});
    for (const auto& step : row.steps) git(tree.root(), step);
    const std::string bytes = tree.read(".git/index");
    ASSERT_GT(bytes.size(), 8U);
    ASSERT_EQ(bytes[7], row.version);
    const auto read = parse_git_index(bytes);
    ASSERT_TRUE(read.has_value());
    const std::vector<Seen> expected = by_libgit2(index_path);
    EXPECT_EQ(by_reader(*read), expected);
    EXPECT_GE(expected.size(), 10U);
  }
}

std::string raw_id(const fs::path& dir, const std::string& revision) {
  const std::string hex = git(dir, {"rev-parse", revision});
  std::string raw;
  for (std::size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) {
    raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return raw;
}

std::string shown(const std::optional<GitObjectId>& id) {
  return id ? std::string(reinterpret_cast<const char*>(id->data()), id->size()) : "none";
}

TEST(GitIndexReader, CachedTreesAreTheTreesGitWouldWrite) {
  TempTree tree;
  tree.write("a.rs", "one\n");
  tree.write("sub/b.rs", "two\n");
  tree.write("sub/deeper/c.rs", "three\n");
  tree.write("sub/other/d.rs", "four\n");
  tree.write("sub-not/e.rs", "five\n");
  test_support::git_init_and_commit(tree.root());
  std::string bytes = tree.read(".git/index");
  auto read = parse_git_index(bytes);
  ASSERT_TRUE(read.has_value());
  for (const char* dir : {"", "sub/", "sub/deeper/", "sub/other/", "sub-not/"}) {
    const std::string revision = std::string("HEAD^{tree}:") + dir;
    EXPECT_EQ(shown(cached_tree_id(*read, dir)), raw_id(tree.root(), revision)) << dir;
  }
  EXPECT_EQ(shown(cached_tree_id(*read, "nowhere/")), "none");
  EXPECT_EQ(shown(cached_tree_id(*read, "su/")), "none");  // a name is matched whole
  EXPECT_EQ(shown(cached_tree_id(*read, "sub/deeper/c.rs/")), "none");
  // Staging a file invalidates the trees above it, and only those.
  tree.write("sub/deeper/c.rs", "changed\n");
  git(tree.root(), {"add", "sub/deeper/c.rs"});
  bytes = tree.read(".git/index");
  read = parse_git_index(bytes);
  ASSERT_TRUE(read.has_value());
  for (const char* dir : {"", "sub/", "sub/deeper/"})
    EXPECT_EQ(shown(cached_tree_id(*read, dir)), "none") << dir;
  for (const char* dir : {"sub/other/", "sub-not/"}) {
    const std::string revision = std::string("HEAD^{tree}:") + dir;
    EXPECT_EQ(shown(cached_tree_id(*read, dir)), raw_id(tree.root(), revision)) << dir;
  }
}

// Whatever is cut off or damaged, the reader either refuses the file or reads
// the entries that are whole; it never reads past the bytes it is given.
TEST(GitIndexReader, DamagedIndexesAreRefusedOrReadAsTheyStand) {
  TempTree tree;
  make_repository(tree);
  const std::string bytes = tree.read(".git/index");
  const auto whole = parse_git_index(bytes);
  ASSERT_TRUE(whole.has_value());
  const std::vector<Seen> entries = by_reader(*whole);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::string part = bytes.substr(0, cut);  // its own allocation, for the sanitizers
    if (const auto read = parse_git_index(part)) {
      EXPECT_EQ(by_reader(*read), entries) << "cut at " << cut;
    }
  }
  // An extension before the checksum: one git may pass over is passed over;
  // one it must understand, or a split index, is left to the fuller reader.
  const auto with_extension = [&](std::string_view signature) {
    std::string out = bytes;
    out.insert(out.size() - 20, std::string(signature) + std::string("\0\0\0\2ab", 6));
    return out;
  };
  EXPECT_TRUE(parse_git_index(with_extension("ABCD")).has_value());
  EXPECT_FALSE(parse_git_index(with_extension("abcd")).has_value());
  EXPECT_FALSE(parse_git_index(with_extension("link")).has_value());
  EXPECT_FALSE(parse_git_index(with_extension("sdir")).has_value());
  std::string other = bytes;
  other[7] = 5;
  EXPECT_FALSE(parse_git_index(other).has_value());
  other = bytes;
  other[0] = 'X';
  EXPECT_FALSE(parse_git_index(other).has_value());
  // Two entries out of order: the first path's first byte made larger.
  other = bytes;
  other[12 + 62] = 'z';
  EXPECT_FALSE(parse_git_index(other).has_value());
}

}  // namespace
}  // namespace vouchline
