#include "vouchline/lex/asciidoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline {
namespace {

// One letter per line: b blank, c comment, h heading, p paragraph, l list,
// q quote, k code, t thematic break, | table, a attribute line.
std::string kinds(std::string_view text) {
  std::string out;
  for (MdLine kind : read_asciidoc_blocks(text).lines) {
    out += std::string_view("bchplqktx|fad")[static_cast<std::size_t>(kind)];
  }
  return out;
}

TEST(AsciiDocBlocks, LineKinds) {
  const struct {
    std::string_view text;
    std::string_view kinds;
  } cases[] = {
      {"= Doc\n\n== One\n=== Two ===\n###### Six\n======= Seven\n==No\n", "hbhhhpp"},
      {"## Markdown style\n", "h"},
      // Two-line titles: an underline as long as the title within one.
      {"Title\n=====\n\nSub\n---\n\nLonger title\n---\n", "hhbhhbpp"},
      {"Four\n----\n", "hh"},
      // Comments: "//" lines (not "///"), and blocks between equal "////" lines.
      {"// c\n/// not\n//\n", "cpc"},
      {"////\n== inside\n//////\n////\ntext\n", "ccccp"},
      {"//////\n////\n//////\n", "ccc"},
      // Verbatim blocks hold no comments and no titles.
      {"----\n// code\n== code\n----\n", "kkkk"},
      {"....\n// x\n....\n++++\n// y\n++++\n", "kkkkkk"},
      {"```js\n// x\n```\n", "kkk"},
      {"|===\n| cell\n// c\n////\n| x\n////\n|===\n", "||cccc|"},
      // Blocks of AsciiDoc hold comments, but no section titles.
      {"====\n// c\n== not a title\n====\n", "pcpp"},
      {"____\nQuoted\n____\n", "qqq"},
      {"--\n// c\n--\n", "pcp"},
      // Attribute lines, attribute entries and block titles.
      {"[[login]]\n[#id.role]\n[source,c]\n:toc:\n:!sectnums:\n.A title\n", "aaaaaa"},
      // Conditionals are read before any block: they neither open nor end one.
      {"Text\nifdef::x[]\nmore\nendif::[]\n\nifndef::y[]\n== T\n", "papabah"},
      // A paragraph goes on over its lines and its comments, but a delimiter
      // or an attribute line ends it.
      {"Text\n// c\n== not a title\n\n", "pcpb"},
      {"Text\n[[x]]\n== T\n", "pah"},
      {"Some text\n----\ncode\n----\n", "pkkk"},
      {"Four\n----\nsome code\n----\n", "hhpk"},  // as AsciiDoc reads it: a title
      // Lists, literal paragraphs, breaks.
      {"* a\n\n** b\n\n. c\n\n1. d\n\n- e\n\nterm:: def\n\n.Title\n", "lblblblblblba"},
      {" literal\n // no comment\n", "kk"},
      {"'''\n\n<<<\n", "tbt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kinds(c.text), c.kinds);
  }
}

TEST(AsciiDocBlocks, TagsFoundInCommentsOnly) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> ids;
  } cases[] = {
      {"line_comment", "// [doc->Y]\n", {"Y"}},
      {"comment_block", "////\nwords\n[doc->Y]\n////\n", {"Y"}},
      {"unclosed_comment_block", "////\n[doc->Y]\n", {"Y"}},
      {"in_a_paragraph", "Text\n// [doc->Y]\nmore\n", {"Y"}},
      {"in_an_example_block", "====\n// [doc->Y]\n====\n", {"Y"}},
      {"triple_slash_is_text", "/// [doc->N]\n", {}},
      {"indented_is_a_literal_paragraph", "  // [doc->N]\n", {}},
      {"listing_block", "----\n// [doc->N]\n----\n", {}},
      {"fenced_code", "```\n// [doc->N]\n```\n", {}},
      {"passthrough", "++++\n<!-- [doc->N] -->\n++++\n", {}},
      {"attribute_list", "[doc->N]\n== T\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileScan scan = scan_file(*language_for_path("a.adoc"), c.text, PlacementRules{});
    std::vector<std::string_view> ids;
    for (const Tag& tag : scan.tags) ids.emplace_back(tag.requirement_id);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace vouchline
