/*
 * Tests the Markdown block reader, the heading reader and the bracketed-id splitter through tables
 * of cases, each run under SCOPED_TRACE so a failing check names its input. Line kinds are
 * compared as one letter per line, built by kinds(). Headings are read from the blocks of the same
 * text, so every heading case also goes through read_markdown_blocks. The last test runs the whole
 * file scan on an ".md" path and compares the requirement ids of the tags found, which shows which
 * HTML comments are read and which are passed over as code or front matter.
 */
#include "vouchline/lex/markdown.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline {
namespace {

// One letter per line: b blank, c comment, h heading, p paragraph, l list,
// q quote, k code, t thematic break, x HTML, | table, f front matter.
std::string kinds(std::string_view text) {
  // The result has one letter for each entry of `lines`, so a text whose last line ends in a line
  // end gets no extra letter for the empty rest.
  std::string out;
  for (MdLine kind : read_markdown_blocks(text).lines) {
    // The letters are indexed by MdLine's underlying value, so they must follow its declaration
    // order; a kind inserted before front_matter would shift every letter after it.
    out += std::string_view("bchplqktx|f")[static_cast<std::size_t>(kind)];
  }
  return out;
}

// Each case pairs a text with its expected letters. In the first, "####### no" has seven marks and
// "#no" no space, so both are paragraphs, while "    # code" at four columns is indented code.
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
    // Comparing whole strings makes a mismatch show every line's kind at once.
    EXPECT_EQ(kinds(c.text), c.kinds);
  }
}

// Tag-like text counts only in HTML comments outside code and front matter.
TEST(MarkdownHeadings, LevelsLinesAndText) {
  // A plain copy of MarkdownHeading's fields whose defaulted == lets found and expected vectors be
  // compared in one step.
  struct Heading {
    std::size_t line;
    std::size_t last_line;
    int level;
    std::string_view text;
    bool operator==(const Heading&) const = default;
  };
  const struct {
    std::string_view name;
    std::string_view markdown;
    std::vector<Heading> headings;
  } cases[] = {
      {"atx_levels_and_closing_runs",
       "# One\n###### Six ###\n   ## Indented\n## C#\n#\n",
       {{1, 1, 1, "One"}, {2, 2, 6, "Six"}, {3, 3, 2, "Indented"}, {4, 4, 2, "C#"}, {5, 5, 1, ""}}},
      {"setext_over_equals_and_dashes",
       "Title\n===\n\nTwo\nlines\n---\n",
       {{1, 2, 1, "Title"}, {4, 6, 2, "Two\nlines"}}},
      {"hash_word_opens_a_setext_heading", "#tag\n---\n", {{1, 2, 2, "#tag"}}},
      {"comment_on_the_line_stays", "# A <!-- c -->\n", {{1, 1, 1, "A <!-- c -->"}}},
      {"crlf", "# A\r\nB\r\n=\r\n", {{1, 1, 1, "A"}, {2, 3, 1, "B"}}},
      {"none_in_code_comments_or_front_matter",
       "---\n# a\n---\n```\n# b\n```\n<!--\n# c\n-->\n    # d\n",
       {}},
      {"none_in_quotes_or_list_items", "> # a\n\n- # b\n- c\n  ---\n> d\n> ===\n", {}},
  };
  // Each case's headings come from read_markdown_headings over the blocks of that same text, as
  // the header requires.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Heading> found;
    for (const MarkdownHeading& h :
         read_markdown_headings(c.markdown, read_markdown_blocks(c.markdown))) {
      // `text` views into the case's markdown, which lives for the whole test, so keeping the view
      // is sound.
      found.push_back({h.line, h.last_line, h.level, h.text});
    }
    // The size is checked on its own so a missing or extra heading is reported as a count, not
    // only as an unequal vector.
    EXPECT_EQ(found.size(), c.headings.size());
    EXPECT_TRUE(found == c.headings);
  }
}

TEST(MarkdownHeadings, BracketedId) {
  const struct {
    std::string_view text;
    std::optional<std::pair<std::string_view, std::string_view>> id_and_rest;
  } cases[] = {
      {"[REQ-A-001] Login", std::pair{"REQ-A-001", "Login"}},
      {"[R]", std::pair{"R", ""}},
      {"[R]\tTitle  ", std::pair{"R", "Title"}},
      {"[] empty", std::pair{"", "empty"}},
      {"[not an id] x", std::pair{"not an id", "x"}},
      {"[link](https://x) Title", std::nullopt},
      {"[ref][1] Title", std::nullopt},
      {"[unclosed Title", std::nullopt},
      {"Title [R]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<BracketedId> id = bracketed_id(c.text);
    // ASSERT returns from the whole test, so after a mismatch the later cases are not run and the
    // dereferences below never reach an empty optional.
    ASSERT_EQ(id.has_value(), c.id_and_rest.has_value());
    if (id) {
      EXPECT_EQ(id->id, c.id_and_rest->first);
      EXPECT_EQ(id->rest, c.id_and_rest->second);
    }
  }
}

// Ids named Y must be found and ids named N must not; each "[doc->…]" sits in an HTML comment
// placed inside, or just outside, code, a container or front matter.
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
    // The path picks the language for the scan, and default PlacementRules keep placement out of
    // what is checked.
    const FileScan scan = scan_file(*language_for_path("a.md"), c.text, PlacementRules{});
    std::vector<std::string_view> ids;
    // Ids are gathered in scan order, so the expected lists also fix their order, as in "Y", "Z",
    // "W".
    for (const Tag& tag : scan.tags) ids.emplace_back(tag.requirement_id);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace vouchline
