#include "vouchline/lex/tags.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vouchline {
namespace {

// Whether a tag stands anywhere in `text`, read the slow way: the whole text
// as one comment.
bool tag_anywhere(std::string_view text) {
  const Span all{0, text.size(), SpanKind::block_comment};
  const LineIndex lines(text);
  return !find_tags(text, std::span<const Span>(&all, 1), lines).empty();
}

// The near-misses in `text` read as one comment.
std::vector<NearMiss> near_misses(std::string_view text) {
  const Span all{0, text.size(), SpanKind::line_comment};
  const LineIndex lines(text);
  std::vector<NearMiss> out;
  find_tags(text, std::span<const Span>(&all, 1), lines, &out);
  return out;
}

// Whether a tag or a near-miss stands anywhere in `text`: what the quick
// search must never miss.
bool tag_or_near_miss_anywhere(std::string_view text) {
  return tag_anywhere(text) || !near_misses(text).empty();
}

TEST(TagText, FindsTagShapesAndNothingElse) {
  const std::pair<std::string_view, bool> table[] = {
      {"", false},
      {"->", false},
      {"[->X]", false},
      {"[unit->]", false},
      {"[unit->X", false},
      {"[unit-> X]", true},  // a near-miss
      {"unit->X]", false},
      {"fn f() -> Result<(), E> { x[i]->y }", false},
      {"[unit->X]", true},
      {"[FOO->1]", true},
      {"a[b[unit->REQ-A.1:x_y]", true},
  };
  for (const auto& [text, expected] : table) {
    EXPECT_EQ(has_tag_text(text), expected) << text;
    EXPECT_EQ(tag_or_near_miss_anywhere(text), expected) << text;
  }
}

// Text that would be a tag but for a space or its arrow is a near-miss, with
// what keeps it from being a tag; a bracket whose first word is no stage
// name, and every other bracket of code or prose, is nothing.
TEST(TagText, NearMissesAreFoundWithTheirFault) {
  struct Row {
    std::string_view text;
    std::string_view written;  // empty: no near-miss
    std::string_view fault = "";
    std::string_view stage = "impl";
    std::string_view id = "R-1";
  };
  const Row rows[] = {
      {"[impl ->R-1]", "[impl ->R-1]", "a space before the arrow"},
      {"[impl-> R-1]", "[impl-> R-1]", "a space after the arrow"},
      {"[ impl->R-1 ]", "[ impl->R-1 ]", "a space after \"[\", a space before \"]\""},
      {"[impl=>R-1]", "[impl=>R-1]", "the arrow written \"=>\" for \"->\""},
      {"[impl-R-1]", "[impl-R-1]", "the arrow written \"-\" for \"->\""},
      {"[impl-->R-1]", "[impl-->R-1]", "the arrow written \"-->\" for \"->\""},
      {"[impl\xE2\x86\x92R-1]", "[impl\xE2\x86\x92R-1]",
       "the arrow written \"\xE2\x86\x92\" for \"->\""},
      {"see [IMPL\t-> R-1] here", "[IMPL\t-> R-1]",
       "a space before the arrow, a space after the arrow", "IMPL"},
      {"[Unit => REQ-A.1]", "[Unit => REQ-A.1]",
       "a space before the arrow, the arrow written \"=>\" for \"->\", a space after the arrow",
       "Unit", "REQ-A.1"},
      // Candidates whose id is a word or a number: the checker decides.
      {"[impl-trait]", "[impl-trait]", "the arrow written \"-\" for \"->\"", "impl", "trait"},
      {"[int - 1]", "[int - 1]",
       "a space before the arrow, the arrow written \"-\" for \"->\", a space after the arrow",
       "int", "1"},
      // Tags, prose and code.
      {"[impl->R-1]", "", ""},
      {"[IMPL->R-1]", "", ""},  // a tag of an unknown stage
      {"[Idle->Running]", "", ""},
      {"[Idle -> Running]", "", ""},
      {"[imp -> R-1]", "", ""},  // a misspelt stage in a misspelt tag is too far
      {"[implement => R-1]", "", ""},
      {"a->b", "", ""},
      {"[x => y]", "", ""},
      {"[&]", "", ""},
      {"[&](int i) { return a[i-1]; }", "", ""},
      {"a[i - 1] + b[j-1]", "", ""},
      {"[docs](https://example.com/doc-1)", "", ""},
      {"[impl ->]", "", ""},
      {"[impl -> R-1", "", ""},
      {"[impl -> R-1 x]", "", ""},
      {"[impl\n-> R-1]", "", ""},
      {"[impl = R-1]", "", ""},
      {"[impl--R-1]", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::vector<NearMiss> found = near_misses(row.text);
    EXPECT_EQ(has_tag_text(row.text), !row.written.empty() || tag_anywhere(row.text));
    if (row.written.empty()) {
      EXPECT_TRUE(found.empty()) << found.front().written;
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].written, row.written);
    EXPECT_EQ(found[0].fault, row.fault);
    EXPECT_EQ(found[0].stage, row.stage);
    EXPECT_EQ(found[0].requirement_id, row.id);
    EXPECT_EQ(found[0].line, 1u);
    EXPECT_EQ(found[0].column, row.text.find(row.written) + 1);
  }
}

// Near-misses are looked for in comments only, like tags, and stand in text
// order beside them.
TEST(TagText, NearMissesOnlyInComments) {
  const std::string_view text =
      "x = \"[impl ->R-1]\"; // [unit ->R-2] [unit->R-3]\n// [doc=>R-4]\n";
  const std::vector<Span> spans = {{4, 18, SpanKind::literal},
                                   {20, 48, SpanKind::line_comment},
                                   {49, 63, SpanKind::line_comment}};
  const LineIndex lines(text);
  std::vector<NearMiss> near;
  const std::vector<FoundTag> tags = find_tags(text, spans, lines, &near);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.requirement_id, "R-3");
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0].written, "[unit ->R-2]");
  EXPECT_EQ(near[0].column, 24u);
  EXPECT_EQ(near[1].written, "[doc=>R-4]");
  EXPECT_EQ(near[1].line, 2u);
  EXPECT_EQ(near[1].column, 4u);
}

// A bracket arrow is a tag when its stage names a stage or is a likely
// misspelling of one; any other word is prose.
TEST(TagText, StageWordsFarFromEveryStageAreProse) {
  const std::pair<std::string_view, bool> table[] = {
      {"[doc->X]", true},       {"[impl->X]", true},       {"[unit->X]", true},
      {"[int->X]", true},       {"[Impl->X]", true},       {"[IMPL->X]", true},
      {"[DOC->X]", true},       {"[imp->X]", true},        {"[units->X]", true},
      {"[uint->X]", true},      {"[implement->X]", false}, {"[Idle->Running]", false},
      {"[Ready->Done]", false}, {"[test->X]", false},      {"[A->B]", false},
      {"[in->X]", true},        {"[dox->X]", true},        {"[integration->X]", false},
  };
  for (const auto& [text, tag] : table) {
    EXPECT_EQ(tag_anywhere(text), tag) << text;
    EXPECT_EQ(has_tag_text(text), tag) << text;
  }
  // Prose before a tag does not hide the tag.
  const std::string_view text = "/// Moves [Idle->Running] [[impl->REQ-1]";
  const Span all{0, text.size(), SpanKind::line_comment};
  const LineIndex lines(text);
  const std::vector<FoundTag> found = find_tags(text, std::span<const Span>(&all, 1), lines);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].tag.stage, "impl");
  EXPECT_EQ(found[0].tag.requirement_id, "REQ-1");
}

TEST(TagText, AgreesWithTheTagReaderAtEveryOffset) {
  // Tags and near-tags at every alignment, so the arrows fall at every place
  // of a 16-byte block and across its edges.
  for (std::size_t pad = 0; pad < 40; ++pad) {
    for (std::string_view tag :
         {"[unit->R]", "[u->R]", "[unit->]", "[->R]", "x->R]", "[unit -> R]", "[ int=>R ]"}) {
      std::string text(pad, ' ');
      text += tag;
      SCOPED_TRACE(text);
      EXPECT_EQ(has_tag_text(text), tag_or_near_miss_anywhere(text));
      text += std::string(pad % 17, '-');
      EXPECT_EQ(has_tag_text(text), tag_or_near_miss_anywhere(text));
    }
  }
  std::mt19937 random(7);
  for (std::string_view alphabet : {"[]->ab1 ", "[]-=> 1unitdoc"}) {
    for (int round = 0; round < 20000; ++round) {
      std::string text(random() % 48, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      ASSERT_EQ(has_tag_text(text), tag_or_near_miss_anywhere(text)) << text;
    }
  }
}

}  // namespace
}  // namespace vouchline
