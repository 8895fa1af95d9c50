/*
 * Checks the corpus generator end to end: which size spellings parse_size accepts and rejects, and
 * corpora that the SmallCorpus fixture writes into a temporary tree. Each corpus test writes with
 * fixed options and a fixed seed, then reads the files back. Truth rows are checked against the
 * text at their lines and against the manifest. Trees from one seed are compared byte for byte
 * across thread counts, and a second seed must give different truth. The tests also bound how far
 * the tag count grows and check that a non-empty output directory is refused and left untouched.
 */
#include "corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "agreement.h"
#include "error_text.h"
#include "support/temp_tree.h"

namespace vouchline::bench {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the bytes that are compared and searched are exactly those on disk.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Splits on newlines, so index i holds line i+1. getline drops each '\n', and no empty element
// follows a final newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file of a tree by relative path, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // The map is ordered, so two snapshots compare equal only when both trees hold the same relative
  // paths with identical bytes.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = read_all(entry.path());
  }
  return files;
}

// Only plain integers with at most one K, M or G suffix, in either case, parse; each suffix is a
// power of 1024. A value too large for 64 bits yields nullopt rather than wrapping.
TEST(ParseSize, AcceptsBinarySuffixesAndRejectsEverythingElse) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"512", 512},
      {"2K", 2048},
      {"2k", 2048},
      {"100M", 100ULL << 20U},
      {"1G", 1ULL << 30U},
      {"0", 0},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"10X", std::nullopt},
      {"1.5G", std::nullopt},
      {"-1", std::nullopt},
      {"10MB", std::nullopt},
      {"99999999999999G", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_size(c.text), c.bytes);
  }
}

class SmallCorpus : public ::testing::Test {
 protected:
  // On failure the error is recorded with ADD_FAILURE and zeroed stats are returned, so the test
  // carries on and then fails again on its own checks.
  static CorpusStats write(const CorpusOptions& options, const fs::path& out) {
    auto stats = write_corpus(options, out.string());
    if (!stats) ADD_FAILURE() << error_text(stats.error());
    return stats ? stats.value() : CorpusStats{};
  }
  test_support::TempTree tree_;
};

TEST_F(SmallCorpus, EveryTruthLineNamesATagStandingOnThatLine) {
  CorpusOptions options;
  options.seed = 11;
  // 2 << 20 is 2,097,152 bytes, and the written total must land between that and 200,000 bytes
  // more.
  options.size = 2 << 20;
  const fs::path out = tree_.root() / "p";
  const CorpusStats stats = write(options, out);
  EXPECT_GE(stats.bytes, options.size);
  EXPECT_LT(stats.bytes, options.size + 200'000);

  const auto truth = parse_truth(read_all(out / "truth.tsv"));
  ASSERT_TRUE(truth) << error_text(truth.error());
  ASSERT_EQ(truth.value().size(), stats.tags);
  const std::string manifest = read_all(out / "vouchline.toml");
  std::map<std::string, std::vector<std::string>> files;
  std::set<Verdict> verdicts;
  std::set<std::string> stages;
  for (const TruthRow& row : truth.value()) {
    SCOPED_TRACE(row.path + ":" + std::to_string(row.line));
    // try_emplace reports whether the path is new, so each tagged file is read and split only
    // once.
    auto [it, fresh] = files.try_emplace(row.path);
    if (fresh) it->second = lines_of(read_all(out / row.path));
    // Truth lines are 1-based, hence the bound on size and the lookup at line - 1.
    ASSERT_LE(row.line, it->second.size());
    EXPECT_NE(it->second[row.line - 1].find("[" + row.stage + "->" + row.id + "]"),
              std::string::npos);
    // A tag's id is declared in the manifest exactly when its verdict is not unknown_requirement.
    const bool declared = manifest.find("id = \"" + row.id + "\"") != std::string::npos;
    EXPECT_EQ(declared, row.verdict != Verdict::unknown_requirement);
    verdicts.insert(row.verdict);
    stages.insert(row.stage);
  }
  EXPECT_EQ(verdicts.size(), 4U) << "a corpus of this size shows every verdict";
  EXPECT_EQ(stages, (std::set<std::string>{"doc", "impl", "unit", "int"}));
  // Only a minority of files carries tags.
  EXPECT_LT(files.size() * 4, stats.files);
  // The truth lies beside the scan roots, never under them.
  EXPECT_EQ(manifest.find("\".\""), std::string::npos);
}

TEST_F(SmallCorpus, SameSeedSameBytesWhateverTheThreadsOtherSeedOtherTree) {
  CorpusOptions options;
  options.seed = 5;
  options.size = 300'000;
  options.threads = 1;
  // Only the thread count differs between the first two trees, so any effect of scheduling on the
  // output shows up as a difference.
  write(options, tree_.root() / "one");
  options.threads = 3;
  write(options, tree_.root() / "three");
  options.seed = 6;
  write(options, tree_.root() / "other");
  const auto one = snapshot(tree_.root() / "one");
  EXPECT_EQ(one, snapshot(tree_.root() / "three"));
  EXPECT_NE(one.at("truth.tsv"), snapshot(tree_.root() / "other").at("truth.tsv"));
}

TEST_F(SmallCorpus, AddsFilesUntilTheTagCountIsReached) {
  CorpusOptions options;
  options.seed = 3;
  options.min_tags = 5'000;
  options.requirements = 1'000;
  options.tagged_percent = 100;
  options.site_percent = 95;
  const CorpusStats stats = write(options, tree_.root() / "dense");
  EXPECT_GE(stats.tags, 5'000U);
  EXPECT_LT(stats.tags, 8'000U);
  EXPECT_EQ(stats.requirements, 1'000U);
  const std::string manifest = read_all(tree_.root() / "dense" / "vouchline.toml");
  // Ids start at index 0, so 1,000 requirements end at requirement_id(999) and never reach
  // requirement_id(1000).
  EXPECT_NE(manifest.find(requirement_id(999)), std::string::npos);
  EXPECT_EQ(manifest.find(requirement_id(1000)), std::string::npos);
}

TEST_F(SmallCorpus, RefusesADirectoryThatAlreadyHoldsFiles) {
  tree_.write("busy/keep.txt", "x");
  CorpusOptions options;
  options.size = 1000;
  auto stats = write_corpus(options, (tree_.root() / "busy").string());
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().kind, "usage_error");
  EXPECT_EQ(read_all(tree_.root() / "busy" / "keep.txt"), "x");
}

}  // namespace
}  // namespace vouchline::bench
