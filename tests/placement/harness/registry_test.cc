/*
 * Checks the case table against the expected names and against the case sources. It then runs a
 * build of the suite whose checker path has no executable, to see how GoogleTest lists, runs and
 * reports the cases. lines_of reads a case source below PLACEMENT_SOURCE_ROOT, and run_suite
 * launches that suite as a subprocess and returns its finished run.
 */
#include "placement/harness/registry.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "placement/runs/subprocess.h"

namespace placement {
namespace {

using namespace std::chrono_literals;

// The names the suite must offer, in ascending byte order.
constexpr std::string_view kNames[] = {
    "a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced",
    "an_invalid_placement_setting_is_a_manifest_error",
    "code_stage_tag_in_markdown_is_misplaced",
    "correctly_placed_tags_for_all_four_stages_exit_zero",
    "doc_tag_in_a_module_header_stays_green",
    "enforce_off_restores_coverage_only_checking",
    "file_top_banner_far_from_any_item_is_misplaced",
    "human_output_names_the_file_line_requirement_and_stage",
    "interposed_const_between_tag_and_test_is_misplaced",
    "misplaced_tag_survives_requirement_scoping",
    "module_banner_accept_allows_headers_without_disabling_the_rule",
    "one_displaced_tag_among_many_is_reported_per_tag",
    "single_tagged_requirement_with_its_only_tag_displaced_goes_red",
};

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Entries must match kNames one by one, and every body must be set. The set of bodies must be as
// large as the table, so no two entries share a body.
TEST(Registry, ThirteenDistinctCasesInAscendingByteOrder) {
  ASSERT_EQ(kCaseRegistry.size(), std::size(kNames));
  std::set<void (*)()> bodies;
  for (std::size_t i = 0; i < kCaseRegistry.size(); ++i) {
    EXPECT_EQ(kCaseRegistry[i].name, kNames[i]);
    EXPECT_NE(kCaseRegistry[i].body, nullptr);
    bodies.insert(kCaseRegistry[i].body);
    if (i > 0) {
      // Byte order puts "a_language..." before "an_invalid..." because '_' (0x5F) is below 'n'
      // (0x6E).
      EXPECT_LT(kCaseRegistry[i - 1].name, kCaseRegistry[i].name);
    }
  }
  EXPECT_EQ(bodies.size(), kCaseRegistry.size());
}

TEST(Registry, PositionsPointAtTheCaseDefinitions) {
  for (const CaseEntry& entry : kCaseRegistry) {
    SCOPED_TRACE(entry.name);
    const auto lines = lines_of(std::filesystem::path(PLACEMENT_SOURCE_ROOT) / entry.source_file);
    ASSERT_GE(entry.line, 1);
    ASSERT_LE(static_cast<std::size_t>(entry.line), lines.size());
    const std::string& line = lines[static_cast<std::size_t>(entry.line) - 1];
    // Columns are 1-based and half-open: "void " takes five columns, so names start at 6, and
    // code_stage_tag_in_markdown_is_misplaced, at 39 characters long, ends at 45.
    EXPECT_EQ(entry.end_column - entry.start_column, static_cast<int>(entry.name.size()));
    ASSERT_GE(entry.start_column, 1);
    EXPECT_EQ(line.substr(static_cast<std::size_t>(entry.start_column) - 1, entry.name.size()),
              entry.name);
    // The definition, not a mention: "void <name>() {".
    EXPECT_EQ(line, "void " + std::string(entry.name) + "() {");
    EXPECT_TRUE(entry.source_file.starts_with("tests/placement/cases/"));
  }
}

// The suite built against a checker path with no executable.
const std::string kMissingSuite = PLACEMENT_MISSING_SUITE;

Finished run_suite(const std::vector<std::string>& args) {
  auto outcome = launch(kMissingSuite, args, std::filesystem::temp_directory_path(), 120s);
  // A failed launch is recorded as a test failure and a default Finished is returned, so the
  // caller's checks then run against that default.
  if (auto* error = std::get_if<LaunchError>(&outcome)) {
    ADD_FAILURE() << describe(*error);
    return {};
  }
  return std::get<Finished>(std::move(outcome));
}

TEST(Registry, GoogleTestListsTheCasesInRegistryOrder) {
  const Finished listed = run_suite({"--gtest_list_tests"});
  std::string expected = "placement.\n";
  for (std::string_view name : kNames) expected += "  " + std::string(name) + "\n";
  EXPECT_EQ(listed.stdout_bytes, expected);
  EXPECT_EQ(listed.exit_code, std::optional<std::int32_t>(0));
}

// Each case's first launch fails because there is no checker executable; one 'run binary: ' line
// per case shows that a failing case does not stop the cases after it.
TEST(Registry, EveryCaseFailsAtLaunchAndTheOthersStillRun) {
  const Finished run = run_suite({"--gtest_color=no"});
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(1));
  for (const CaseEntry& entry : kCaseRegistry) {
    SCOPED_TRACE(entry.name);
    EXPECT_NE(run.stdout_bytes.find("[  FAILED  ] placement." + std::string(entry.name) + " ("),
              std::string::npos);
  }
  std::size_t launches = 0;
  // at moves one past each match so the next search finds the following one; the leading newline
  // makes it count only lines that start with the text.
  for (std::size_t at = 0; (at = run.stdout_bytes.find("\nrun binary: ", at)) != std::string::npos;
       ++at) {
    ++launches;
  }
  EXPECT_EQ(launches, kCaseRegistry.size()) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("13 FAILED TESTS"), std::string::npos);
}

TEST(Registry, AFailureIsReportedWithFileLineAndColumn) {
  const CaseEntry& entry = kCaseRegistry[1];
  const Finished run =
      run_suite({"--gtest_color=no", "--gtest_filter=placement." + std::string(entry.name)});
  // The first launch in that case is the run_direct line.
  const auto lines = lines_of(std::filesystem::path(PLACEMENT_SOURCE_ROOT) / entry.source_file);
  std::size_t launch_line = 0;
  // Index entry.line is the line just after the definition, since entry.line counts from 1;
  // launch_line stores a 1-based number, so 0 means none was found.
  for (std::size_t i = static_cast<std::size_t>(entry.line); i < lines.size(); ++i) {
    if (lines[i].find("run_direct(") != std::string::npos) {
      launch_line = i + 1;
      break;
    }
  }
  ASSERT_NE(launch_line, 0u);
  const std::string where = std::string(PLACEMENT_SOURCE_ROOT) + "/" +
                            std::string(entry.source_file) + ":" + std::to_string(launch_line);
  // ADD_FAILURE_AT yields file:line and 'Failure', then 'Failed' and the message; the column trace
  // appears as its own line at the same place.
  EXPECT_NE(
      run.stdout_bytes.find(where + ": Failure\nFailed\nrun binary: No such file or directory"),
      std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find(where + ": column "), std::string::npos) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(1));
}

}  // namespace
}  // namespace placement
