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

}  // namespace
}  // namespace vouchline
