#include "vouchline/lex/restructuredtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline {
namespace {

// One letter per line: b blank, c comment, h heading, p paragraph, l list,
// q quote, k code, t transition, | table, a attribute (target), d directive.
std::string kinds(std::string_view text) {
  std::string out;
  for (MdLine kind : read_rst_blocks(text).lines) {
    out += std::string_view("bchplqktx|fad")[static_cast<std::size_t>(kind)];
  }
  return out;
}

TEST(RstBlocks, LineKinds) {
  const struct {
    std::string_view text;
    std::string_view kinds;
  } cases[] = {
      // Titles: underlined, or over- and underlined; an underline shorter than
      // the title still counts from four characters on.
      {"Title\n=====\n\nText\n", "hhbp"},
      {"=====\nTitle\n=====\n", "hhh"},
      {"=======\n Inset\n=======\n", "hhh"},
      {"Long title\n----\nAb\n--\n", "hhhh"},
      {"Long\n--\n", "pp"},
      {"Text\nmore\n====\n", "ppp"},
      {"  Indented\n  ========\n", "qq"},
      // Comments: ".." with its indented lines, blank lines between them too;
      // a lone ".." over a blank line is empty and takes nothing after it.
      {".. a comment\n   more\n\n   still\nText\n", "ccccp"},
      {"..\n   body\n", "cc"},
      {"..\n\n   quoted\n", "cbq"},
      {".. [doc->A]\n\nTitle\n=====\n", "cbhh"},
      // Other explicit markup is no comment.
      {".. _target:\n\n.. __: http://x\n__ http://y\n", "abaa"},
      {".. note::\n\n   Text.\n\n   .. c\n", "dbpbc"},
      {".. image:: a.png\n   :alt: A\n", "dd"},
      {".. code-block:: python\n   :linenos:\n\n   # .. x\n   .. y\n\nText\n", "ddbkkbp"},
      {".. |sub| replace:: text\n", "d"},
      {".. [1] A footnote.\n.. [#] Auto.\n.. [#n] Named.\n.. [*] Symbol.\n.. [CIT2002] Cited.\n",
       "ppppp"},
      {".. [doc->A] is no label\n", "c"},
      // Literal blocks after "::" are code, also in list items.
      {"Example::\n\n    .. not a comment\n\nText\n", "pbkbp"},
      {"- item::\n\n    code\n\n  .. c\n", "lbkbc"},
      {"::\n\n  code\n", "pbk"},
      // Lists, definitions, tables, doctest blocks, transitions.
      {"- a\n- b\n  more\n\n1. one\n#. two\n(c) three\n", "lllblll"},
      {"term\n    definition\n", "ll"},
      {":field: value\n", "l"},
      // An enumerator opens an item only over a blank line, a deeper line or
      // another item: "1. Title" over its underline is a title.
      {"1. Title\n========\n\n2. Text\nmore\n", "hhbpp"},
      {"1. one\n2. two\n#. three\n   deeper\n", "llll"},
      {"+---+\n| a |\n+---+\n", "|||"},
      {"=====  =====\na      b\n=====  =====\n\nText\n", "|||bp"},
      {">>> 1 + 1\n2\n", "kk"},
      {"Text\n\n----\n\nMore\n", "pbtbp"},
      {"\tTabbed\r\n", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kinds(c.text), c.kinds);
  }
}

// Tag-like text counts only in comments: never in literal blocks, code
// directives, footnotes or targets.
TEST(RstBlocks, TagsFoundInCommentsOnly) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> ids;
  } cases[] = {
      {"comment", ".. [doc->Y]\n", {"Y"}},
      {"continuation_line", ".. note to self\n   [doc->Y]\n", {"Y"}},
      {"after_a_blank_in_the_comment", ".. x\n\n   [doc->Y]\n", {"Y"}},
      {"nested_in_a_directive", ".. note::\n\n   .. [doc->Y]\n", {"Y"}},
      {"literal_block", "Text::\n\n   .. [doc->N]\n", {}},
      {"code_directive", ".. code-block:: rst\n\n   .. [doc->N]\n", {}},
      {"footnote", ".. [1] [doc->N]\n", {}},
      {"target", ".. _x: http://x/[doc->N]\n", {}},
      {"paragraph", "Text [doc->N]\n", {}},
      {"empty_comment_ends_at_the_blank_line", "..\n\n   [doc->N]\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileScan scan = scan_file(*language_for_path("a.rst"), c.text, PlacementRules{});
    std::vector<std::string_view> ids;
    for (const Tag& tag : scan.tags) ids.emplace_back(tag.requirement_id);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace vouchline
