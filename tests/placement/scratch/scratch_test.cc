/*
 * Tests the scratch helpers: the directory name format, fresh and unique project directories,
 * counts that stay unique under many threads, byte-exact and truncating file writes, the manifest
 * template, and failures that carry the system error and the caller's line. `slurp` reads files
 * back in binary so that bytes compare exactly.
 */
#include "placement/scratch/scratch.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "placement/harness/failure.h"

namespace placement {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Scratch, NameForm) {
  // The largest 32-bit pid and 64-bit count must print in full with no separators.
  EXPECT_EQ(scratch_name(4242, 1700000000123456789ULL), "vl-placement-4242-1700000000123456789");
  EXPECT_EQ(scratch_name(1, 0), "vl-placement-1-0");
  EXPECT_EQ(scratch_name(4294967295U, 18446744073709551615ULL),
            "vl-placement-4294967295-18446744073709551615");
}

TEST(Scratch, ProjectsAreFreshEmptyDirectoriesInTheTemporaryDirectory) {
  const fs::path first = scratch_project();
  const fs::path second = scratch_project();
  EXPECT_NE(first, second);
  // The count must be non-zero and have no leading zero.
  const std::regex form("vl-placement-" + std::to_string(::getpid()) + "-[1-9][0-9]*");
  for (const fs::path& dir : {first, second}) {
    SCOPED_TRACE(dir.string());
    EXPECT_EQ(dir.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(std::regex_match(dir.filename().string(), form));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

TEST(Scratch, SameClockReadingsNeverShareADirectory) {
  // Many threads at once read the clock within the same coarse tick often
  // enough; every count handed out must still be new.
  constexpr int kThreads = 16;
  constexpr int kEach = 200;
  std::vector<std::vector<std::uint64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < kEach; ++i)
        seen[t].push_back(std::get<std::uint64_t>(next_scratch_nanos()));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (const auto& list : seen) {
    // Counts from one thread must rise strictly.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
    all.insert(list.begin(), list.end());
  }
  // A set size of 3200 (16 × 200) shows that no count was handed to two threads.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

// 1024 projects (16 × 64) are made at once; each gets an "owner" marker so that a directory handed
// out twice would show the wrong marker or more than one entry.
TEST(Scratch, SixteenThreadsMakingProjectsAtOnceGetDistinctFreshDirectories) {
  constexpr int kThreads = 16;
  constexpr int kEach = 64;
  std::vector<std::vector<fs::path>> made(kThreads);
  std::vector<std::vector<std::string>> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, &errors, t] {
      for (int i = 0; i < kEach; ++i) {
        auto project = try_scratch_project();
        if (auto* error = std::get_if<OsError>(&project)) {
          errors[t].push_back(debug_value(*error));
          continue;
        }
        const fs::path& dir = std::get<fs::path>(project);
        // A marker that another thread handed the same directory would see.
        if (auto error = try_write_file(dir, "owner", std::to_string(t) + "/" + std::to_string(i)))
          errors[t].push_back(debug_value(*error));
        made[t].push_back(dir);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<fs::path> all;
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(errors[t], std::vector<std::string>{});
    ASSERT_EQ(made[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
      const fs::path& dir = made[t][static_cast<std::size_t>(i)];
      EXPECT_EQ(slurp(dir / "owner"), std::to_string(t) + "/" + std::to_string(i)) << dir;
      std::size_t entries = 0;
      for (const auto& entry : fs::directory_iterator(dir)) entries += entry.exists() ? 1 : 0;
      EXPECT_EQ(entries, 1u) << dir;
      all.insert(dir);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // The directories are removed so that repeated runs do not fill the temporary directory.
  for (const fs::path& dir : all) fs::remove_all(dir);
}

TEST(Scratch, WriteFileCreatesDirectoriesAndStoresBytesUnchanged) {
  const fs::path project = scratch_project();
  // CRLF and the replacement-character bytes must be stored unchanged, and missing parents such as
  // a/b/c are created.
  write_file(project, "docs/design.md", "# D\r\nline\n");
  write_file(project, "vouchline.toml", "x");
  write_file(project, "a/b/c/deep.rs", "\xEF\xBF\xBD\n");
  EXPECT_TRUE(fs::is_directory(project / "docs"));
  EXPECT_EQ(slurp(project / "docs" / "design.md"), "# D\r\nline\n");
  EXPECT_EQ(slurp(project / "vouchline.toml"), "x");
  EXPECT_EQ(slurp(project / "a/b/c/deep.rs"), "\xEF\xBF\xBD\n");
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(project)) entries.insert(entry.path().filename());
  // Only the three top-level names may appear, with the nested files living under their
  // directories.
  EXPECT_EQ(entries, (std::set<std::string>{"a", "docs", "vouchline.toml"}));
}

TEST(Scratch, LastWriteWinsAndTruncates) {
  const fs::path project = scratch_project();
  write_file(project, "src/lib.rs", "a much longer first content\n");
  // Without truncation the tail of the longer first content would remain after "short\n".
  write_file(project, "src/lib.rs", "short\n");
  EXPECT_EQ(slurp(project / "src/lib.rs"), "short\n");
}

struct ManifestCase {
  std::string_view stages;
  std::string_view extra;
  std::string_view expected;
};

TEST(Scratch, ManifestTemplate) {
  const ManifestCase cases[] = {
      {"[\"doc\"]", "",
       "[scan]\nroots = [\".\"]\ngit = \"off\"\n[[requirements]]\nid = \"REQ-A-001\"\ntitle = "
       "\"Placement subject\"\nrequired_stages = [\"doc\"]\n"},
      {"[\"unit\"]", "[placement]\nenforce = \"off\"\n",
       "[scan]\nroots = [\".\"]\ngit = \"off\"\n[placement]\nenforce = "
       "\"off\"\n[[requirements]]\nid "
       "= \"REQ-A-001\"\ntitle = \"Placement subject\"\nrequired_stages = [\"unit\"]\n"},
      // An extra section without its final line feed is not mended.
      {"[\"doc\", \"impl\", \"unit\", \"int\"]", "[placement]\nmodule_banner = \"accept\"",
       "[scan]\nroots = [\".\"]\ngit = \"off\"\n[placement]\nmodule_banner = "
       "\"accept\"[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Placement "
       "subject\"\nrequired_stages "
       "= [\"doc\", \"impl\", \"unit\", \"int\"]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra));
    EXPECT_EQ(manifest_text(c.stages, c.extra), c.expected);
    const fs::path project = scratch_project();
    write_manifest(project, c.stages, c.extra);
    EXPECT_EQ(slurp(project / "vouchline.toml"), c.expected);
  }
}

TEST(Scratch, SecondManifestReplacesTheFirst) {
  const fs::path project = scratch_project();
  write_manifest(project, "[\"doc\"]", "[placement]\nenforce = \"off\"\n");
  write_manifest(project, "[\"unit\"]", "");
  // The second manifest must fully replace the first, including the dropped extra section.
  EXPECT_EQ(slurp(project / "vouchline.toml"), manifest_text("[\"unit\"]", ""));
}

TEST(Scratch, FailuresCarryTheSystemError) {
  const fs::path project = scratch_project();
  write_file(project, "blocker", "a plain file");
  try {
    // The parent "blocker" is a plain file, so making its directory fails with ENOTDIR (code 20 in
    // the expected text), and the failure text must include that path.
    write_file(project, "blocker/inner.rs", "x");
    FAIL() << "writing under a plain file succeeded";
  } catch (const Failure& failure) {
    EXPECT_TRUE(
        failure.message.starts_with("unexpected error result: OsError { code: 20, kind: "
                                    "ENOTDIR, message: \"Not a directory\""))
        << failure.message;
    EXPECT_NE(failure.message.find((project / "blocker").string()), std::string::npos);
  }
  fs::create_directories(project / "dir-in-the-way");
  // Opening a directory for writing fails with EISDIR at the "create file" step.
  const auto is_dir = try_write_file(project, "dir-in-the-way", "x");
  ASSERT_TRUE(is_dir.has_value());
  EXPECT_EQ(is_dir->code, EISDIR);
  EXPECT_EQ(is_dir->operation, "create file");
}

TEST(Scratch, ProjectFailureAtTheCallSite) {
  const fs::path project = scratch_project();
  write_file(project, "f", "x");
  // `line` is the line of the `write_manifest` call below, whose default source location must pass
  // through `write_file` to the failure.
  const int line = __LINE__ + 2;
  try {
    // "f" is a plain file, so creating the manifest under it fails.
    write_manifest(project / "f", "[\"doc\"]", "");
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.where.line(), static_cast<std::uint_least32_t>(line));
    EXPECT_TRUE(std::string_view(failure.where.file_name()).ends_with("scratch_test.cc"));
  }
}

}  // namespace
}  // namespace placement
