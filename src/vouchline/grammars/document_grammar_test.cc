// The placement of tags in documents: Markdown, reStructuredText and
// AsciiDoc, each read by its own block reader and judged by one rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/placement_cases.h"
#include "vouchline/grammars/grammars.h"
#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline {
namespace {

using test_support::bad;
using test_support::check_verdicts;
using test_support::ok;
using test_support::PlacementCase;

// One expected verdict. `words` must appear somewhere in the verdict's message, and the empty
// default matches any message, because finding an empty view always succeeds at position 0.
struct Expect {
  bool in_place = true;
  std::string_view words = {};
};

// Each text is scanned as a Markdown file with default rules. Its verdicts are compared in order
// with `expect`, one entry for each tag in the text.
TEST(MarkdownPlacement, DocAndCodeStageTags) {
  const struct {
    std::string_view name;
    std::string_view text;
    // One entry per tag, in text order. Two tags on one line, as in impl_and_int_too, give two
    // verdicts, left to right.
    std::vector<Expect> expect;
  } cases[] = {
      {"doc_above_heading",
       "<!-- [doc->REQ-A-001] -->\n# Login\n\nHow signing in works.\n",
       {{true}}},
      {"doc_and_unit",
       "<!-- [doc->A] -->\n# Design\n\nProse.\n\n<!-- [unit->A] -->\nMore prose.\n",
       {{true},
        {false, "unit tag in a Markdown document; code-stage tags belong in source files"}}},
      {"impl_and_int_too",
       "<!-- [impl->A] [int->A] -->\n# H\n",
       {{false, "impl tag in a Markdown"}, {false, "int tag in a Markdown"}}},
      {"other_comments_between",
       "<!-- [doc->A] -->\n<!-- note -->\n<!--\n[doc->B]\n-->\n## H\n",
       {{true}, {true}}},
      {"inside_the_heading_line", "# Title <!-- [doc->A] -->\n", {{true}}},
      {"heading_line_comment_spilling_onto_the_next_line",
       "# Login <!-- [doc->A]\nmore -->\n\nText.\n# Two <!--\n[doc->B] -->\n",
       {{true}, {true}}},
      {"comment_from_a_paragraph_onto_a_heading_line_is_judged_where_it_ends",
       "Text <!-- [doc->A]\n--> more\n",
       {{false, "stands in a paragraph (line 2)"}}},
      {"above_a_heading_inside_an_html_block",
       "<div>\n<!-- [doc->A] -->\n# Title\n</div>\n",
       {{false, "doc tag stands above an HTML block (line 3), not above a heading"}}},
      {"html_block_ends_at_a_blank_line",
       "<div>\n</div>\n\n<!-- [doc->A] -->\n# Title\n",
       {{true}}},
      {"empty_comment_hides_no_heading", "<!-->\n<!-- [doc->A] -->\n# H\n", {{true}}},
      {"above_setext_heading", "<!-- [doc->A] -->\nTitle\nmore\n---\n", {{true}}},
      {"multi_line_comment_judged_from_its_last_line",
       "<!-- [doc->A]\n\n-->\n# H\n<!--\n[doc->B]\n-->\n\n# H\n",
       {{true}, {false, "a blank line (line 8) ends the tag's reach before a heading (line 9)"}}},
      {"blank_line_ends_the_reach",
       "<!-- [doc->A] -->\n\n# H\n",
       {{false, "a blank line (line 2)"}}},
      {"above_paragraph", "# T\n\n<!-- [doc->A] -->\nText.\n", {{false, "a paragraph (line 4)"}}},
      {"above_list", "<!-- [doc->A] -->\n- item\n", {{false, "a list (line 2)"}}},
      {"above_code",
       "<!-- [doc->A] -->\n```\n# not a heading\n```\n",
       {{false, "a code block (line 2)"}}},
      {"inside_a_paragraph",
       "Some <!-- [doc->A] --> text\n# H\n",
       {{false, "doc tag stands in a paragraph (line 1)"}}},
      {"nothing_after", "# H\n<!-- [doc->A] -->\n", {{false, "nothing follows the tag"}}},
      {"unknown_stage", "<!-- [UNIT->A] -->\nText\n", {{true}}},
      {"directly_after_front_matter", "---\na: b\n---\n<!-- [doc->A] -->\n# H\n", {{true}}},
      {"above_heading_in_list_item", "- item\n  <!-- [doc->A] -->\n  ## H\n", {{true}}},
      {"in_list_item_above_its_code",
       "- x\n\n  <!-- [doc->A] -->\n  ```\n  # not\n  ```\n",
       {{false, "a code block (line 4)"}}},
      {"list_item_ends_before_heading",
       "- x\n  <!-- [doc->A] -->\n\n# H\n",
       {{false, "a blank line (line 3) ends the tag's reach before a heading (line 4)"}}},
      {"unit_tag_in_list_item",
       "- x\n\n  <!-- [unit->A] -->\n  # H\n",
       {{false, "unit tag in a Markdown document"}}},
      {"quote_above_quoted_heading", "> <!-- [doc->A] -->\n> # H\n", {{true}}},
      {"quote_multi_line_above_quoted_heading", "> <!--\n> [doc->A]\n> -->\n> # H\n", {{true}}},
      {"quote_above_quoted_text",
       "> <!-- [doc->A] -->\n> Quoted.\n",
       {{false, "doc tag stands above a block quote (line 2)"}}},
      {"quote_blank_marker_line_ends_the_reach",
       "> <!-- [doc->A] -->\n>\n> # H\n",
       {{false, "a blank line (line 2)"}}},
      {"in_quoted_text", "> Quoted <!-- [doc->A] -->\n", {{false, "stands in a block quote"}}},
      // Anywhere in the section of the heading that declares its requirement.
      {"in_its_own_section",
       "## [REQ-A-001] Login\n\nProse.\n\n<!-- [doc->REQ-A-001] -->\nMore prose.\n",
       {{true}}},
      {"in_its_own_section_under_a_deeper_heading",
       "# [A] a\n\n### Notes\n\n- item <!-- [doc->A] -->\n",
       {{true}}},
      {"in_a_deeper_requirement_of_its_section",
       "# [A] a\n## [B] b\nText.\n<!-- [doc->A] -->\n",
       {{true}}},
      {"in_a_setext_requirement_section",
       "[A] Login\n=====\n\nText <!-- [doc->A] --> here.\n",
       {{true}}},
      {"after_its_section_ended",
       "## [A] a\nText.\n## Other\n<!-- [doc->A] -->\nProse.\n",
       {{false, "doc tag stands above a paragraph (line 5), not above a heading"}}},
      {"in_the_section_of_another_requirement",
       "# [B] b\n\n<!-- [doc->A] -->\nText.\n",
       {{false, "a paragraph (line 4)"}}},
      {"heading_in_code_declares_no_section",
       "```\n# [A] a\n```\n<!-- [doc->A] -->\nText.\n",
       {{false, "a paragraph (line 5)"}}},
      {"code_stage_in_its_own_section",
       "# [A] a\n\n<!-- [impl->A] -->\nText.\n",
       {{false, "impl tag in a Markdown document"}}},
  };
  // A failing assertion is labelled with the case's name through SCOPED_TRACE, so one loop serves
  // every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The `.md` extension of the path selects the Markdown language. PlacementRules{} keeps
    // enforcement on.
    const FileScan scan = scan_file(*language_for_path("docs/a.md"), c.text, PlacementRules{});
    // ASSERT_TRUE returns from the whole test, so an unjudged file stops all remaining cases, not
    // just this one.
    ASSERT_TRUE(scan.judged);
    // A count mismatch is reported and the case skipped, so the index loop below never reads past
    // the verdicts.
    if (scan.verdicts.size() != c.expect.size()) {
      ADD_FAILURE() << scan.verdicts.size() << " verdicts, expected " << c.expect.size();
      continue;
    }
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
      EXPECT_EQ(scan.verdicts[i].in_place, c.expect[i].in_place) << scan.verdicts[i].message;
      // Only a substring is checked, so a case can pin the stage, a line number or a whole phrase.
      EXPECT_NE(scan.verdicts[i].message.find(c.expect[i].words), std::string::npos)
          << scan.verdicts[i].message;
    }
  }
}

// Runs of comments and blank lines longer than a tag's first look reach: each
// is still read to its end, whichever tag asks first.
TEST(DocumentPlacement, LongRunsOfCommentsAndBlankLinesAreReadToTheirEnd) {
  std::string comments;
  for (int i = 0; i < 100; ++i) comments += "<!-- note -->\n";
  const std::string blanks(100, '\n');
  const auto verdicts = [](std::string_view path, const std::string& text) {
    return scan_file(*language_for_path(path), text, PlacementRules{}).verdicts;
  };
  const auto reach = verdicts("a.md", "<!-- [doc->A] -->\n" + comments + "# H\n");
  ASSERT_EQ(reach.size(), 1u);
  EXPECT_TRUE(reach[0].in_place) << reach[0].message;
  // Tracing the lines: tag A on 1, comments on 2–101, blank lines on 102–201 and a heading on 202.
  // Then tag B on 203, comments on 204–303, blanks on 304–305 and a heading on 306. In each run
  // the first blank line is the one reported.
  const auto blank = verdicts("a.md", "<!-- [doc->A] -->\n" + comments + blanks + "# H\n" +
                                          "<!-- [doc->B] -->\n" + comments + "\n\n# H\n");
  ASSERT_EQ(blank.size(), 2u);
  // Only the first message is checked whole, including its "doc tag: " prefix. The second is
  // matched as a substring.
  EXPECT_EQ(blank[0].message,
            "doc tag: a blank line (line 102) ends the tag's reach before a heading (line 202)");
  EXPECT_NE(blank[1].message.find("a blank line (line 304) ends the tag's reach before a heading "
                                  "(line 306)"),
            std::string::npos)
      << blank[1].message;
  const auto rst = verdicts("a.rst", ".. [doc->A]\n" + blanks + "Login\n=====\n");
  ASSERT_EQ(rst.size(), 1u);
  EXPECT_TRUE(rst[0].in_place) << rst[0].message;
}

// A design page with front matter, a tag in a list item's second paragraph
// (indented like code, but it is not) and a heading inside a list item.
TEST(MarkdownPlacement, DesignPageWithFrontMatterAndListItems) {
  // Lines: front matter on 1–3, tag A on 5 above the heading on 6, and a list item on 8 with tag B
  // on 10 above the continuation on 11. Then an ordered item on 13 with tag C on 15 above the
  // heading on 16.
  const std::string_view text =
      "---\n"
      "title: Design\n"
      "---\n"
      "\n"
      "<!-- [doc->A] -->\n"
      "## Overview\n"
      "\n"
      "- item one\n"
      "\n"
      "    <!-- [doc->B] -->\n"
      "    continuation paragraph\n"
      "\n"
      "1. step\n"
      "\n"
      "   <!-- [doc->C] -->\n"
      "   ### Heading in list\n";
  const FileScan scan = scan_file(*language_for_path("docs/a.md"), text, PlacementRules{});
  // ASSERT guards the three-element loop below. Tags and verdicts both come in document order.
  ASSERT_EQ(scan.tags.size(), 3u);
  ASSERT_EQ(scan.verdicts.size(), 3u);
  const struct {
    std::string_view id;
    std::size_t line;
    std::size_t column;
    bool in_place;
  } expect[] = {{"A", 5, 6, true}, {"B", 10, 10, false}, {"C", 15, 9, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expect[i].id);
    EXPECT_EQ(scan.tags[i].requirement_id, expect[i].id);
    EXPECT_EQ(scan.tags[i].line, expect[i].line);
    EXPECT_EQ(scan.tags[i].column, expect[i].column);
    EXPECT_EQ(scan.verdicts[i].in_place, expect[i].in_place) << scan.verdicts[i].message;
  }
  // B's four-space indent would make code at top level. Inside the list item it continues the
  // item's paragraph, so B is judged above a paragraph.
  EXPECT_EQ(scan.verdicts[1].message,
            "doc tag stands above a paragraph (line 11), not above a heading");
}

// A unit tag in Markdown is out of place under the default rules. This test checks which settings
// change that.
TEST(MarkdownPlacement, EnforcementOffAndBannerSettingHaveTheirEffect) {
  const Language& md = *language_for_path("a.md");
  const std::string_view text = "<!-- [unit->A] -->\nText\n";
  // With enforcement off the same tag counts as in place. .at(0) throws instead of reading past an
  // empty result.
  EXPECT_TRUE(scan_file(md, text, PlacementRules{.enforce = false}).verdicts.at(0).in_place);
  // Accepting module banners is about source files: Markdown rules stay.
  EXPECT_FALSE(
      scan_file(md, text, PlacementRules{.accept_module_banner = true}).verdicts.at(0).in_place);
}

// Parameterised over PlacementCase, so each reStructuredText case runs as its own named test
// instance.
class RstPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(RstPlacement, JudgesEachTag) {
  // The upper-case `.RST` extension must still select reStructuredText, as the expected messages
  // name that language.
  check_verdicts("docs/Guide.RST", GetParam());
}

// Each case gives a name, a text and one expectation per tag, in order. `bad` carries words its
// message must contain.
const PlacementCase kRstCases[] = {
    {"above_a_title_with_the_blank_line_docutils_wants", ".. [doc->A]\n\nLogin\n=====\n", {ok}},
    {"directly_above_a_title", ".. [doc->A]\nLogin\n=====\n", {ok}},
    {"above_an_overlined_title", ".. [doc->A]\n\n=====\nLogin\n=====\n", {ok}},
    {"comment_block_judged_from_its_last_line",
     ".. Login design.\n   [doc->A]\n   More words.\n\nLogin\n-----\n",
     {ok}},
    {"targets_and_comments_between",
     ".. [doc->A]\n\n.. _login:\n\n.. another comment\n\nLogin\n=====\n",
     {ok}},
    {"above_a_paragraph",
     "Title\n=====\n\n.. [doc->A]\n\nSome text.\n",
     {bad({"doc tag stands above a paragraph (line 6), not above a heading"})}},
    {"above_a_directive",
     ".. [doc->A]\n\n.. note::\n\n   Text.\n",
     {bad({"above a directive (line 3)"})}},
    {"above_a_list", ".. [doc->A]\n\n- item\n", {bad({"above a list (line 3)"})}},
    {"nothing_after", "Title\n=====\n\n.. [doc->A]\n", {bad({"nothing follows the tag"})}},
    {"inside_a_note_above_its_text",
     ".. note::\n\n   .. [doc->A]\n\n   Text.\n",
     {bad({"above a paragraph (line 5)"})}},
    {"code_stage_tags_never_belong",
     ".. [impl->A] [unit->A] [int->A]\n\nTitle\n=====\n",
     {bad({"impl tag in a reStructuredText document; code-stage tags belong in source files"}),
      bad({"unit tag in a reStructuredText document"}),
      bad({"int tag in a reStructuredText document"})}},
    {"unknown_stage_is_left_to_its_finding", ".. [Doc->A]\n\nText\n", {ok}},
};

// Each instance is named through test_support::case_name, which keeps failures traceable to the
// case.
INSTANTIATE_TEST_SUITE_P(Cases, RstPlacement, testing::ValuesIn(kRstCases),
                         test_support::case_name);

class AsciiDocPlacement : public testing::TestWithParam<PlacementCase> {};

// The `.adoc` extension selects AsciiDoc. There, `//` lines and `////` blocks are the comments
// that hold tags.
TEST_P(AsciiDocPlacement, JudgesEachTag) {
  check_verdicts("docs/guide.adoc", GetParam());
}

// Unlike reStructuredText, a blank line ends an AsciiDoc tag's reach. Conditionals, anchors,
// attributes and other comments do not.
const PlacementCase kAsciiDocCases[] = {
    {"above_a_title", "// [doc->A]\n== Login\n", {ok}},
    {"above_the_document_title", "// [doc->A]\n= Guide\n", {ok}},
    {"comment_block_above_a_title", "////\n[doc->A]\n////\n== Login\n", {ok}},
    {"above_a_two_line_title", "// [doc->A]\nLogin\n-----\n", {ok}},
    {"conditional_between", "// [doc->A]\nifndef::env-site[]\n== Changelog\nendif::[]\n", {ok}},
    {"anchors_attributes_and_comments_between",
     "// [doc->A]\n[[login]]\n// more\n[discrete]\n== Login\n",
     {ok}},
    {"blank_line_ends_the_reach",
     "// [doc->A]\n\n== Login\n",
     {bad({"a blank line (line 2) ends the tag's reach before a heading (line 3)"})}},
    {"above_a_paragraph",
     "== T\n\n// [doc->A]\nText.\n",
     {bad({"doc tag stands above a paragraph (line 4), not above a heading"})}},
    {"above_a_listing", "// [doc->A]\n----\ncode\n----\n", {bad({"above a code block (line 2)"})}},
    {"inside_a_paragraph_above_title_like_text",
     "Text\n// [doc->A]\n== not a title\n",
     {bad({"above a paragraph (line 3)"})}},
    {"nothing_after", "== T\n// [doc->A]\n", {bad({"nothing follows the tag"})}},
    {"code_stage_tags_never_belong",
     "// [impl->A]\n== T\n////\n[unit->A]\n////\n== U\n",
     {bad({"impl tag in an AsciiDoc document; code-stage tags belong in source files"}),
      bad({"unit tag in an AsciiDoc document"})}},
};

// Named by the same case_name helper, as for the reStructuredText suite.
INSTANTIATE_TEST_SUITE_P(Cases, AsciiDocPlacement, testing::ValuesIn(kAsciiDocCases),
                         test_support::case_name);

}  // namespace
}  // namespace vouchline
