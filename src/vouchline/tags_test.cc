#include "vouchline/tags.h"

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

TEST(TagText, FindsTagShapesAndNothingElse) {
  const std::pair<std::string_view, bool> table[] = {
      {"", false},
      {"->", false},
      {"[->X]", false},
      {"[unit->]", false},
      {"[unit->X", false},
      {"[unit-> X]", false},
      {"unit->X]", false},
      {"fn f() -> Result<(), E> { x[i]->y }", false},
      {"[unit->X]", true},
      {"[FOO->1]", true},
      {"a[b[unit->REQ-A.1:x_y]", true},
  };
  for (const auto& [text, expected] : table) {
    EXPECT_EQ(has_tag_text(text), expected) << text;
    EXPECT_EQ(tag_anywhere(text), expected) << text;
  }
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
    for (std::string_view tag : {"[unit->R]", "[u->R]", "[unit->]", "[->R]", "x->R]"}) {
      std::string text(pad, ' ');
      text += tag;
      SCOPED_TRACE(text);
      EXPECT_EQ(has_tag_text(text), tag_anywhere(text));
      text += std::string(pad % 17, '-');
      EXPECT_EQ(has_tag_text(text), tag_anywhere(text));
    }
  }
  std::mt19937 random(7);
  constexpr std::string_view kAlphabet = "[]->ab1 ";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 48, ' ');
    for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
    ASSERT_EQ(has_tag_text(text), tag_anywhere(text)) << text;
  }
}

}  // namespace
}  // namespace vouchline
