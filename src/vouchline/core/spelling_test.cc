/*
 * Tests the spelling helpers against tables of cases: edit distances, checked both ways round and
 * capped at a limit, the stage picked for a misspelt stage word, which strings pass as requirement
 * ids, and how IdSpellings picks the declared id meant. The last two tests also cover what
 * IdSpellings remembers between calls and what it still finds once its comparison budget is spent.
 */
#include "vouchline/core/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vouchline {
namespace {

TEST(Spelling, DistanceCountsEditsWithCaseIgnoredUpToTheLimit) {
  struct Row {
    std::string_view a;
    std::string_view b;
    std::size_t limit;
    std::size_t distance;
  };
  // A result above the limit comes back as limit + 1: "REQ-Z-999" against "REQ-A-001" is four
  // changed characters, so with limit 2 it reads 3. "ca" against "abc" expects 3, not the 2 of
  // swapping and then inserting between the pair, so a swapped pair takes no further edit.
  const Row rows[] = {
      {"unit", "unit", 2, 0},
      {"UNIT", "unit", 2, 0},
      {"units", "unit", 2, 1},
      {"uint", "unit", 2, 1},
      {"uint", "int", 2, 1},
      {"imp", "impl", 2, 1},
      {"REQ-A-001", "req-a-01", 2, 1},
      {"REQ-B-100", "REQ-B-010", 2, 1},
      {"REQ-Z-999", "REQ-A-001", 2, 3},
      {"abc", "xyz", 5, 3},
      {"", "doc", 2, 3},
      {"", "", 0, 0},
      {"ab", "ba", 0, 1},
      {"ca", "abc", 3, 3},
      {"kitten", "sitting", 3, 3},
      {"kitten", "sitting", 2, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " " + std::string(row.b));
    EXPECT_EQ(spelling_distance(row.a, row.b, row.limit), row.distance);
    // Every row is checked with its arguments swapped as well, so the distance must not depend on
    // which string comes first.
    EXPECT_EQ(spelling_distance(row.b, row.a, row.limit), row.distance);
  }
  // Past the stack rows: a long id.
  const std::string long_id(100, 'x');
  // Two letters appended to a 100-letter id are two edits, within the limit of 2.
  EXPECT_EQ(spelling_distance(long_id, long_id + "yy", 2), 2u);
  // A letter in front adds a third edit, so the result is the limit plus one.
  EXPECT_EQ(spelling_distance(long_id, "y" + long_id + "yy", 2), 3u);
}

TEST(Spelling, NearestStageAndRequirementShapes) {
  // For "x", doc and int are each three edits away, and doc wins as the first on a tie; "in" is
  // one insertion from int.
  for (const auto& [word, stage] :
       std::vector<std::pair<std::string_view, std::string_view>>{{"Unit", "unit"},
                                                                  {"units", "unit"},
                                                                  {"uint", "unit"},
                                                                  {"in", "int"},
                                                                  {"imp", "impl"},
                                                                  {"DOC", "doc"},
                                                                  {"dox", "doc"},
                                                                  {"x", "doc"}}) {
    EXPECT_EQ(nearest_stage(word), stage) << word;
  }
  for (std::string_view id : {"REQ-A-001", "R-1", "REQ_2", "a.1", "HELLO-404", "x:9"}) {
    EXPECT_TRUE(looks_like_requirement_id(id)) << id;
  }
  // Each of these lacks one part of the shape: "int32" and "REQ1" have no separator, "1-2" has no
  // letter, and "" has nothing at all.
  for (std::string_view id : {"trait", "1", "i64", "int32", "1-2", "comments", "REQ1", ""}) {
    EXPECT_FALSE(looks_like_requirement_id(id)) << id;
  }
}

TEST(Spelling, IdsFindTheDeclaredOneMeant) {
  // "Login" and "LOGIN" differ only in case, so a lower-case lookup must settle on the first
  // declared.
  const std::vector<std::string_view> declared = {"REQ-A-001", "REQ-A-002", "REQ-B-010", "Login",
                                                  "LOGIN"};
  IdSpellings ids(declared);
  struct Row {
    std::string_view id;
    std::string_view match;  // empty: none near
    std::size_t distance;
  };
  // "REQ-A-003" is one change from both REQ-A-001 and REQ-A-002, so the first declared is taken;
  // "REQ-B-1000" is a removal plus a change from REQ-B-010, two edits; "REQ-C-999" is more than
  // two edits from every declared id.
  const Row rows[] = {
      {"req-a-001", "REQ-A-001", 0},  // the same but for case
      {"login", "Login", 0},          // the first declared of two
      {"REQ-A-01", "REQ-A-001", 1},   // the first of two at one edit
      {"REQ-A-003", "REQ-A-001", 1}, {"REQ-B-100", "REQ-B-010", 1}, {"REQ-B-1000", "REQ-B-010", 2},
      {"REQ-C-999", "", 0},          {"UNDECLARED-00001", "", 0},
  };
  // The second pass must give the same answers as the first, now taken from the remembered
  // lookups.
  for (int pass = 0; pass < 2; ++pass) {  // the second from what was remembered
    for (const Row& row : rows) {
      SCOPED_TRACE(row.id);
      const auto found = ids.nearest(row.id);
      if (row.match.empty()) {
        // The message is streamed only on failure, which is when `found` holds a value.
        EXPECT_FALSE(found) << found->id;
        continue;
      }
      ASSERT_TRUE(found);
      EXPECT_EQ(found->id, row.match);
      EXPECT_EQ(found->distance, row.distance);
    }
  }
}

// Passes over the declared ids stop when the budget is spent; an id the same
// but for case is still found, and what was found before is still known.
TEST(Spelling, ABudgetBoundsTheSearchForNearIds) {
  const std::vector<std::string_view> declared = {"REQ-A-001", "REQ-A-002", "REQ-B-010"};
  // A budget of six comparisons covers exactly two passes over the three declared ids.
  IdSpellings ids(declared, 2 * declared.size());
  EXPECT_EQ(ids.nearest("REQ-A-01")->id, "REQ-A-001");
  EXPECT_EQ(ids.nearest("REQ-B-100")->id, "REQ-B-010");
  // Both passes were spent by the two lookups above, so a new spelling gets nothing.
  EXPECT_FALSE(ids.nearest("REQ-A-003"));  // the budget is spent
  EXPECT_EQ(ids.nearest("REQ-A-01")->id, "REQ-A-001");
  // A match that differs only in case is found without a pass, so it needs no budget.
  const auto same = ids.nearest("req-b-010");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->id, "REQ-B-010");
  EXPECT_EQ(same->distance, 0u);
}

}  // namespace
}  // namespace vouchline
