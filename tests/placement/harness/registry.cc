/*
 * Holds the table of acceptance cases with the place where each is defined, and registers one
 * GoogleTest test per entry under suite placement. Each test runs its case function through
 * run_case_body, which turns a thrown Failure or standard exception into a value. CaseTest then
 * reports that value at the file and line the Failure carries, with the column added as a trace.
 */
#include "placement/harness/registry.h"

#include <exception>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "placement/cases/cases.h"

namespace placement {

// Positions are checked against the case sources by registry_test.cc.
const std::array<CaseEntry, 13> kCaseRegistry = {{
    {"a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced",
     &a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced,
     "tests/placement/cases/human_report.cc", 29, 6, 85},
    {"an_invalid_placement_setting_is_a_manifest_error",
     &an_invalid_placement_setting_is_a_manifest_error,
     "tests/placement/cases/settings_and_scoping.cc", 26, 6, 54},
    {"code_stage_tag_in_markdown_is_misplaced", &code_stage_tag_in_markdown_is_misplaced,
     "tests/placement/cases/banners_and_markdown.cc", 43, 6, 45},
    {"correctly_placed_tags_for_all_four_stages_exit_zero",
     &correctly_placed_tags_for_all_four_stages_exit_zero, "tests/placement/cases/well_placed.cc",
     12, 6, 57},
    {"doc_tag_in_a_module_header_stays_green", &doc_tag_in_a_module_header_stays_green,
     "tests/placement/cases/well_placed.cc", 33, 6, 44},
    {"enforce_off_restores_coverage_only_checking", &enforce_off_restores_coverage_only_checking,
     "tests/placement/cases/settings_and_scoping.cc", 14, 6, 49},
    {"file_top_banner_far_from_any_item_is_misplaced",
     &file_top_banner_far_from_any_item_is_misplaced,
     "tests/placement/cases/banners_and_markdown.cc", 16, 6, 52},
    {"human_output_names_the_file_line_requirement_and_stage",
     &human_output_names_the_file_line_requirement_and_stage,
     "tests/placement/cases/human_report.cc", 13, 6, 60},
    {"interposed_const_between_tag_and_test_is_misplaced",
     &interposed_const_between_tag_and_test_is_misplaced, "tests/placement/cases/displaced.cc", 16,
     6, 56},
    {"misplaced_tag_survives_requirement_scoping", &misplaced_tag_survives_requirement_scoping,
     "tests/placement/cases/settings_and_scoping.cc", 38, 6, 48},
    {"module_banner_accept_allows_headers_without_disabling_the_rule",
     &module_banner_accept_allows_headers_without_disabling_the_rule,
     "tests/placement/cases/banners_and_markdown.cc", 57, 6, 68},
    {"one_displaced_tag_among_many_is_reported_per_tag",
     &one_displaced_tag_among_many_is_reported_per_tag, "tests/placement/cases/displaced.cc", 55, 6,
     54},
    {"single_tagged_requirement_with_its_only_tag_displaced_goes_red",
     &single_tagged_requirement_with_its_only_tag_displaced_goes_red,
     "tests/placement/cases/displaced.cc", 39, 6, 68},
}};

// A Failure comes back unchanged; another standard exception becomes a Failure located in this
// function rather than in the case. Exceptions of other types are not caught here.
std::optional<Failure> run_case_body(void (*body)()) {
  try {
    body();
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::exception& error) {
    return Failure{std::string("unexpected exception: ") + error.what(),
                   std::source_location::current()};
  }
  return std::nullopt;
}

namespace {

// There is one instance per registry entry; entry_ refers into the static table, which lives for
// the whole program, so the reference outlives every test.
class CaseTest : public testing::Test {
 public:
  explicit CaseTest(const CaseEntry& entry) : entry_(entry) {}

  void TestBody() override {
    if (const auto failure = run_case_body(entry_.body)) {
      // ADD_FAILURE_AT carries only a file and a line, so the column is attached as a trace at the
      // same place and appears with the failure message.
      const testing::ScopedTrace column(failure->where.file_name(),
                                        static_cast<int>(failure->where.line()),
                                        "column " + std::to_string(failure->where.column()));
      ADD_FAILURE_AT(failure->where.file_name(), static_cast<int>(failure->where.line()))
          << failure->message;
    }
  }

 private:
  const CaseEntry& entry_;
};

}  // namespace

void register_cases() {
  for (const CaseEntry& entry : kCaseRegistry) {
    const std::string file(entry.source_file);
    // The two null pointers are the absent type and value parameters; the file and line passed are
    // the case definition's, so GoogleTest records the case source as the test's location.
    testing::RegisterTest(
        "placement", std::string(entry.name).c_str(), nullptr, nullptr, file.c_str(), entry.line,
        [&entry]() -> testing::Test* { return std::make_unique<CaseTest>(entry).release(); });
  }
}

}  // namespace placement
