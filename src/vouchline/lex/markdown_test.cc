#include "vouchline/lex/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline {
namespace {

// One letter per line: b blank, c comment, h heading, p paragraph, l list,
// q quote, k code, t thematic break, x HTML, | table, f front matter.
std::string kinds(std::string_view text) {
  std::string out;
  for (MdLine kind : read_markdown_blocks(text).lines) {
    out += std::string_view("bchplqktx|f")[static_cast<std::size_t>(kind)];
  }
  return out;
}

TEST(MarkdownBlocks, LineKinds) {
  const struct {
    std::string_view text;
    std::string_view kinds;
  } cases[] = {
      {"# A\n## B ##\n####### no\n#no\n   # C\n    # code\n", "hhpphk"},
      {"Title\n=====\n\nTwo\nlines\n---\n\n---\n", "hhbhhhbt"},
      {"- a\n* b\n+ c\n1. d\n2) e\nlazy\n\n-no\n", "llllllbp"},
      {"> q\n| a | b |\n<div>\n\n<!-- c -->\n<!-- c --> text\n", "q|xbcp"},
      {"```\n# not\n```\n~~~~\n~~~\n~~~~\n", "kkkkkk"},
      {"<!--\n# inside\n-->\n# out\n", "ccch"},
      {"para\n    more\n\n    code\n", "ppbk"},
      {"***\n_ _ _\n* * *\n", "ttt"},
      {"a\r\n\r\n# b\r\n", "pbh"},
      // List items: their lines reach to the content column; code needs 4 more.
      {"- item\n\n    <!-- c -->\n    continued\n", "lbcp"},
      {"- item\n\n      code\n  para\n", "lbkp"},
      {"1. step\n\n   ### In the item\n", "lbh"},
      {"10. x\n\n    para\n\n        code\n", "lbpbk"},
      {"- a\n  - b\n\n        code\n      para\n", "llbkp"},
      {"-\tx\n\n\tpara\n", "lbp"},
      {"- x\n\n  ```\n  # not\n  ```\n  # H\n", "lbkkkh"},
      {"- ```\n  code\nout\n", "kkp"},
      {"- a\nlazy\n    lazy too\n", "lll"},
      {"- Title\n  ---\n- a\n---\n", "hhlt"},
      {"- # H\n-\n  text\n", "hlp"},
      {"In\n2. no\n*\n\n1. yes\n-\n", "pppbll"},
      // Block quotes: what follows the markers is read as Markdown.
      {"> # H\n> text\nlazy\n>\n> Title\n> ===\n", "hqqbhh"},
      {"> <!-- c -->\n>     code\n> ```\n> # not\n```\n", "ckkkk"},
      {"> ```\n> code\nout\n", "kkp"},
      {"> - a\n>   # H\n- > b\n  > # H\n", "lhqh"},
      {">> a\n> > # H\n\n> b\n", "qhbq"},
      // Front matter only on the very first line and only when closed.
      {"---\ntitle: x\n---\n# H\n", "fffh"},
      {"---\nsummary: |\n  ```\n...\ntext\n---\n", "ffffhh"},
      {"+++\ntitle = 'x'\n+++\n", "fff"},
      {"---\ntitle\n", "tp"},
      {"\n---\na\n---\n", "bthh"},
      // "<!-->" and "<!--->" are whole comments: what follows them is text.
      {"<!-->\n# H\n<!--->\n# I\n", "chch"},
      {"<!-->\ntext -->\n# H\n", "cph"},
      {"<!---->\n<!-- a --->\n# H\n", "cch"},
      // HTML blocks: block-level tags and lone tags run to a blank line,
      // script/pre/style/textarea to their closing tag.
      {"<div>\n# Title\n</div>\n\n# Real\n", "xxxbh"},
      {"<DIV class=\"x\">\n> # not\n- not\n\n# H\n", "xxxbh"},
      {"<pre>\n\n# in pre\n</pre>\n# H\n", "xxxxh"},
      {"<script>x()</script>\n# H\n", "xh"},
      {"para\n<div>\n# T\n", "pxx"},
      {"para\n<span>\n# T\n", "pxh"},
      {"<span>\n# T\n", "xx"},
      {"<span>a</span> b\n# T\n", "xh"},
      {"- <div>\n  # T\n# U\n", "xxh"},
      {"> <div>\n> # T\n# U\n", "xxh"},
      {"<div>\n<!-- c -->\n`<!-- d -->`\n", "xcx"},
      {"<div>\n<!--\n\n-->\n# T\n", "xccch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kinds(c.text), c.kinds);
  }
}

// Tag-like text counts only in HTML comments outside code and front matter.
TEST(MarkdownBlocks, TagsFoundOutsideCodeInsideContainers) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> ids;
  } cases[] = {
      {"list_continuation_after_blank", "- a\n\n    <!-- [doc->Y] -->\n    more\n", {"Y"}},
      {"list_lazy_indented_line", "- a\n    <!-- [doc->Y] -->\n", {"Y"}},
      {"code_in_item_needs_content_plus_four", "- a\n\n      <!-- [doc->N] -->\n", {}},
      {"nested_items", "- a\n  - b\n\n        <!-- [doc->N] -->\n      <!-- [doc->Y] -->\n", {"Y"}},
      {"tab_after_marker", "-\tx\n\n\t<!-- [doc->Y] -->\n", {"Y"}},
      {"fence_in_item",
       "1. x\n\n   ```\n   <!-- [doc->N] -->\n   ```\n   <!-- [doc->Y] -->\n",
       {"Y"}},
      {"tilde_fence_indented_in_item", "- x\n\n     ~~~\n     <!-- [doc->N] -->\n", {}},
      {"quote_comment", "> <!-- [doc->Y] -->\n", {"Y"}},
      {"quote_multi_line_comment", "> <!--\n> [doc->Y]\n> -->\n", {"Y"}},
      {"quote_fence", "> ```\n> <!-- [doc->N] -->\n> ```\n> <!-- [doc->Y] -->\n", {"Y"}},
      {"quote_indented_code", ">     <!-- [doc->N] -->\n", {}},
      {"fence_ends_with_its_quote", "> ```\n> code\n<!-- [doc->Y] -->\n", {"Y"}},
      {"quote_inline_code", "> `<!-- [doc->N] -->` <!-- [doc->Y] -->\n", {"Y"}},
      {"front_matter_is_not_scanned",
       "---\ntitle: \"<!-- [doc->N] -->\"\n---\n<!-- [doc->Y] -->\n# H\n",
       {"Y"}},
      {"empty_comments_end_where_they_open",
       "<!--> [doc->N] <!-- [doc->Y] -->\n<!---> [doc->N] -->\n",
       {"Y"}},
      {"comments_in_html_blocks", "<div>\n<!-- [doc->Y] -->\n</div>\n", {"Y"}},
      {"comment_ending_on_an_html_line_read_once",
       "<div>\n<!-- [doc->Y]\n--> x <!-- [doc->Z] -->\n`<!-- [doc->W] -->`\n</div>\n",
       {"Y", "Z", "W"}},
      {"fence_marks_in_front_matter_open_nothing",
       "---\nsummary: |\n  ```\n---\n<!-- [doc->Y] -->\n# H\n",
       {"Y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileScan scan = scan_file(*language_for_path("a.md"), c.text, PlacementRules{});
    std::vector<std::string_view> ids;
    for (const Tag& tag : scan.tags) ids.emplace_back(tag.requirement_id);
    EXPECT_EQ(ids, c.ids);
  }
}

struct Expect {
  bool in_place = true;
  std::string_view words = {};
};

TEST(MarkdownPlacement, DocAndCodeStageTags) {
  const struct {
    std::string_view name;
    std::string_view text;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileScan scan = scan_file(*language_for_path("docs/a.md"), c.text, PlacementRules{});
    ASSERT_TRUE(scan.judged);
    if (scan.verdicts.size() != c.expect.size()) {
      ADD_FAILURE() << scan.verdicts.size() << " verdicts, expected " << c.expect.size();
      continue;
    }
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
      EXPECT_EQ(scan.verdicts[i].in_place, c.expect[i].in_place) << scan.verdicts[i].message;
      EXPECT_NE(scan.verdicts[i].message.find(c.expect[i].words), std::string::npos)
          << scan.verdicts[i].message;
    }
  }
}

// A design page with front matter, a tag in a list item's second paragraph
// (indented like code, but it is not) and a heading inside a list item.
TEST(MarkdownPlacement, DesignPageWithFrontMatterAndListItems) {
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
  EXPECT_EQ(scan.verdicts[1].message,
            "doc tag stands above a paragraph (line 11), not above a heading");
}

TEST(MarkdownPlacement, EnforcementOffAndBannerSettingHaveTheirEffect) {
  const Language& md = *language_for_path("a.md");
  const std::string_view text = "<!-- [unit->A] -->\nText\n";
  EXPECT_TRUE(scan_file(md, text, PlacementRules{.enforce = false}).verdicts.at(0).in_place);
  // Accepting module banners is about source files: Markdown rules stay.
  EXPECT_FALSE(
      scan_file(md, text, PlacementRules{.accept_module_banner = true}).verdicts.at(0).in_place);
}

}  // namespace
}  // namespace vouchline
