/*
 * Tests scan_file by way of the language registry. The `found` helper picks a language with
 * language_for_path, scans the text with default PlacementRules and renders each tag as
 * "stage->id@line:column". A parameterized suite pairs tags in comments with tag-like text each
 * reader must skip: strings, raw strings, heredocs, regular expressions, interpolation holes and
 * JSX. Separate tests cover near-misses, the judged flag and verdict count, UTF-16 and UTF-32
 * input, malformed wide text and very large or truncated input. Lines and columns are 1-based byte
 * positions in the UTF-8 text, counted after any byte order mark.
 */
#include "vouchline/scan/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/wide_text.h"
#include "vouchline/scan/languages.h"

namespace vouchline {
namespace {

// "stage->id@line:column" for every tag found, in order.
std::vector<std::string> found(std::string_view path, std::string_view text) {
  // language_for_path returns nullptr for a path that is not scanned. A marker string is returned
  // instead of dereferencing, so a wrong path shows up as a plain mismatch in the failure output.
  const Language* language = language_for_path(path);
  if (language == nullptr) return {"<no language>"};
  std::vector<std::string> out;
  // Only the tags are read, which scan_file gives in text order. Verdicts are ignored here, so
  // placement rules play no part in these cases.
  for (const Tag& t : scan_file(*language, text, PlacementRules{}).tags) {
    out.push_back(t.stage + "->" + t.requirement_id + "@" + std::to_string(t.line) + ":" +
                  std::to_string(t.column));
  }
  return out;
}

// One parameter of the TagsInComments suite. `name` becomes the gtest parameter name through the
// generator at the instantiation, so it must be unique and made only of letters, digits and
// underscores.
struct TagCase {
  std::string_view name;
  std::string_view path;
  std::string_view text;
  // The expected renderings in text order; an empty list means the text holds no tag inside a
  // comment.
  std::vector<std::string> tags;
};

// gtest calls this overload to print a parameter in failure messages. Printing only the name keeps
// long multi-line texts out of the test list.
void PrintTo(const TagCase& c, std::ostream* os) {
  *os << c.name;
}

// An empty fixture; each test instance reads its case through GetParam.
class TagsInComments : public testing::TestWithParam<TagCase> {};

TEST_P(TagsInComments, FindsExactlyTheTagsInComments) {
  const TagCase& c = GetParam();
  // Streaming the input text puts the exact case into the failure message beside the two lists.
  EXPECT_EQ(found(c.path, c.text), c.tags) << c.text;
}

// Each case pairs a tag in a comment with tag-like text the reader must skip.
const TagCase kTagCases[] = {
    // Rust
    {"rust_line_and_doc_comments",
     "a.rs",
     "// [impl->A]\n/// [doc->B]\n//! [doc->C]\n",
     {"impl->A@1:4", "doc->B@2:5", "doc->C@3:5"}},
    {"rust_string_with_escaped_quote",
     "a.rs",
     "let s = \"\\\" [impl->X] // [impl->Y]\"; // [impl->A]\n",
     {"impl->A@1:41"}},
    {"rust_raw_strings_any_hashes",
     "a.rs",
     "let a = r\"[impl->X] \\\"; let b = r#\"\" // [impl->Y]\"#; let c = r##\"\"# [impl->Z]\"##;\n"
     "// [unit->A]\n",
     {"unit->A@2:4"}},
    {"rust_byte_and_c_strings",
     "a.rs",
     "let a = b\"[impl->X]\"; let b = br#\"[impl->Y]\"#; let c = c\"[impl->Z]\"; let d = "
     "cr#\"/* [impl->W] */\"#; let e = b'['; // [impl->A]\n",
     {"impl->A@1:118"}},
    {"rust_char_quote_is_not_a_string_opener",
     "a.rs",
     "let q = '\"'; // [impl->A]\nlet e = '\\''; let u = '\\u{1F600}'; // [impl->B]\n",
     {"impl->A@1:17", "impl->B@2:39"}},
    {"rust_lifetimes_and_labels_are_code",
     "a.rs",
     "fn f<'a>(x: &'a str) -> &'static str { 'outer: loop { break 'outer; } } // [impl->A]\n",
     {"impl->A@1:76"}},
    {"rust_nested_block_comment",
     "a.rs",
     "/* outer /* inner */ still comment [impl->A] */ let s = \"[impl->X]\";\n",
     {"impl->A@1:36"}},
    {"rust_block_doc_comments",
     "a.rs",
     "/** [doc->A] */\n/*! [doc->B] */\n/***/ // [impl->C]\n",
     {"doc->A@1:5", "doc->B@2:5", "impl->C@3:10"}},
    {"rust_attribute_string_is_not_a_comment",
     "a.rs",
     "#[doc = \"// [impl->X]\"]\n#[cfg(feature = \"]\")] // [unit->A]\n",
     {"unit->A@2:26"}},
    {"rust_unterminated_string_swallows_the_rest", "a.rs", "let s = \"open\n// [impl->X]\n", {}},
    {"rust_unterminated_block_comment_runs_to_the_end",
     "a.rs",
     "/* /* [impl->A] */\n[impl->B]",
     {"impl->A@1:7", "impl->B@2:1"}},
    {"several_tags_in_one_comment",
     "a.rs",
     "// [impl->A] [unit->B-1.2:x_y][doc->C]\n",
     {"impl->A@1:4", "unit->B-1.2:x_y@1:14", "doc->C@1:31"}},
    {"malformed_tags_are_not_tags",
     "a.rs",
     "// [impl-> A] [impl ->A] [->A] [impl->] [impl->-A] [impl->A [1->A] [im pl->A] [UNIT->a]\n",
     {"UNIT->a@1:79"}},
    {"bom_does_not_shift_columns",
     "a.rs",
     "\xEF\xBB\xBF// [impl->A]\n  // [impl->B]\n",
     {"impl->A@1:4", "impl->B@2:6"}},
    {"crlf_is_one_line_end_and_lone_cr_is_not",
     "a.rs",
     "// [impl->A]\r\n// x\r// [impl->B]\r\n",
     {"impl->A@1:4", "impl->B@2:9"}},
    // Markdown
    {"markdown_html_comments",
     "a.md",
     "<!-- [doc->A] -->\n# T\n\nText <!-- [doc->B] --> more\n<!--\n[doc->C]\n-->\n",
     {"doc->A@1:6", "doc->B@4:11", "doc->C@6:1"}},
    {"markdown_plain_text_is_not_a_comment", "a.md", "[doc->X] is mentioned in prose.\n", {}},
    {"markdown_fenced_code_backticks_and_tildes",
     "a.md",
     "```rust\n<!-- [doc->X] -->\n```\n~~~~\n<!-- [doc->Y] -->\n~~~\n~~~~\n<!-- [doc->A] -->\n",
     {"doc->A@8:6"}},
    {"markdown_longer_fence_needs_longer_close",
     "a.md",
     "````\n```\n<!-- [doc->X] -->\n````\n<!-- [doc->A] -->\n",
     {"doc->A@5:6"}},
    {"markdown_indented_fence_up_to_three_spaces",
     "a.md",
     "   ```\n<!-- [doc->X] -->\n   ```\n    ```\n\n<!-- [doc->A] -->\n",
     {"doc->A@6:6"}},
    {"markdown_unclosed_fence_runs_to_the_end", "a.md", "```\n<!-- [doc->X] -->\n", {}},
    {"markdown_indented_code",
     "a.md",
     "Text\n\n    <!-- [doc->X] -->\n\t<!-- [doc->Y] -->\n\n<!-- [doc->A] -->\n",
     {"doc->A@6:6"}},
    {"markdown_indent_continuing_a_paragraph_is_not_code",
     "a.md",
     "Text\n    more <!-- [doc->A] -->\n",
     {"doc->A@2:15"}},
    {"markdown_inline_code",
     "a.md",
     "Use `<!-- [doc->X] -->` or ``a ` <!-- [doc->Y] -->`` then <!-- [doc->A] -->\n",
     {"doc->A@1:64"}},
    {"markdown_unmatched_backticks_are_text",
     "a.md",
     "A ``` b <!-- [doc->A] -->\n",
     {"doc->A@1:14"}},
    {"markdown_unterminated_comment", "a.md", "<!-- [doc->A]\n", {"doc->A@1:6"}},
    // TLA+
    {"tla_line_and_nested_block_comments",
     "M.tla",
     "---- MODULE M ----\n\\* [impl->A]\n(* (* [impl->B] *) [impl->C] *)\nx == \"[impl->X]\"\n",
     {"impl->A@2:4", "impl->B@3:7", "impl->C@3:20"}},
    // C and C++
    {"cpp_comments_strings_chars",
     "a.cc",
     "auto s = \"// [impl->X]\"; char c = '\"'; // [impl->A]\n/* [impl->B] */\n",
     {"impl->A@1:43", "impl->B@2:4"}},
    {"cpp_raw_string",
     "a.hpp",
     "auto r = R\"x(\" // [impl->X] )\")x\"; // [impl->A]\n",
     {"impl->A@1:39"}},
    {"cpp_raw_string_empty_delimiter",
     "a.cc",
     "auto s = R\"(abc)\";\n\n\n// [unit->R-1]\nauto t = u8R\"(\" // [impl->X] )\"; // [impl->A]\n",
     {"unit->R-1@4:4", "impl->A@5:37"}},
    {"cpp_digit_separator_is_not_a_char",
     "a.cpp",
     "int n = 1'000'000; // [impl->A]\nauto w = L'\"'; // [impl->B]\n",
     {"impl->A@1:23", "impl->B@2:19"}},
    {"cpp_backslash_carries_a_line_comment_on",
     "a.h",
     "// see \\\n   [impl->A]\n// crlf \\\r\n [impl->B]\n// a \\ b\nint x; // [impl->C]\n",
     {"impl->A@2:4", "impl->B@4:2", "impl->C@6:11"}},
    {"c_block_comments_do_not_nest", "a.c", "/* /* */ int x; /* [impl->A] */\n", {"impl->A@1:20"}},
    // Python
    {"python_comments_and_strings",
     "a.py",
     "s = '# [impl->X]' # [impl->A]\nt = \"\\\"# [impl->Y]\" # [impl->B]\n",
     {"impl->A@1:21", "impl->B@2:23"}},
    {"python_triple_quotes_with_prefixes",
     "a.py",
     "d = r\"\"\"\n# [impl->X]\n\"\"\"\ne = b'''# [impl->Y]'''\nf = f\"{x}# [impl->Z]\"\n# "
     "[impl->A]\n",
     {"impl->A@6:3"}},
    // Python's docstrings hold tags; other strings do not.
    {"python_docstrings_hold_tags",
     "a.py",
     "#!/usr/bin/env python3\n"
     "\"\"\"Module docs [doc->A].\"\"\"\n"
     "from __future__ import annotations\n"
     "\"\"\"not a docstring [doc->X]\"\"\"\n"
     "\n"
     "@decorator(\"arg [doc->X]\")\n"
     "def f(a: int = 1,\n"
     "      b: str = \":\") -> \"Ret\":\n"
     "    r\"\"\"Function docs [impl->B].\"\"\"\n"
     "    return \"\"\"[impl->X]\"\"\"\n"
     "\n"
     "class C(Base):\n"
     "    u'''Class docs [impl->C].'''\n"
     "    def g(self): \"one-line [impl->D]\"\n"
     "    async def h(self):\n"
     "        # comment\n"
     "        \"\"\"Async docs [impl->E]\"\"\"\n"
     "    def i(self):\n"
     "        f\"\"\"not a docstring {x} [impl->X]\"\"\"\n"
     "    def j(self): pass; \"\"\"[impl->X]\"\"\"\n"
     "    def k(self):\n"
     "        b\"\"\"bytes [impl->X]\"\"\"\n"
     "class D: \"\"\"Same line [impl->F]\"\"\"; x = \"[impl->X]\"\n"
     "if x:\n"
     "    \"\"\"[impl->X]\"\"\"\n"
     "def l():\n"
     "    \"a\" \"b [impl->G]\"\n",
     {"doc->A@2:16", "impl->B@9:23", "impl->C@13:20", "impl->D@14:28", "impl->E@17:23",
      "impl->F@23:23", "impl->G@27:12"}},
    // Go
    {"go_raw_strings_and_runes",
     "a.go",
     "s := `\n// [impl->X]\\`\nr := '\"' // [impl->A]\n",
     {"impl->A@3:13"}},
    // Java, JavaScript and TypeScript
    {"java_text_block",
     "A.java",
     "String s = \"\"\"\n// [impl->X]\n\"\"\"; // [impl->A]\n",
     {"impl->A@3:9"}},
    {"js_template_literal_with_code_inside",
     "a.ts",
     "const t = `// [impl->X] ${ {a: 1}['a'] /* [impl->A] */ } ${`// [impl->Y]`}`; // [impl->B]\n",
     {"impl->A@1:43", "impl->B@1:81"}},
    {"js_strings",
     "a.mjs",
     "let a = '// [impl->X]', b = \"/* [impl->Y] */\"; // [impl->A]\n",
     {"impl->A@1:51"}},
    {"js_regex_literals_are_not_comments",
     "a.js",
     "const r = /[/*]\"'/g; // [impl->A]\nif (/a\\/b/.test(s)) {} /* [impl->B] */\n"
     "const half = a / 2 / b; // [impl->C]\nx = f(/\\/\\/ [impl->X]/); // [impl->D]\n",
     {"impl->A@1:25", "impl->B@2:27", "impl->C@3:28", "impl->D@4:29"}},
    // Found by setting the reader beside another lexer on real code
    // (tools/compare-comments).
    {"csharp_verbatim_strings_double_their_quotes",
     "A.cs",
     "var s = @\"say \"\"// [impl->X]\"\" \\\"; // [impl->A]\nvar t = @$\"{x}\"\"\\\"; // "
     "[impl->B]\n",
     {"impl->A@1:39", "impl->B@2:24"}},
    {"csharp_raw_strings_have_no_escapes",
     "A.cs",
     "var r = \"\"\"a \\\"\"\" // [impl->A]\nvar s = $$\"\"\"\n  {{x}} \"\" // [impl->X] \\\n  "
     "\"\"\"; "
     "// [impl->B]\nvar t = \"\"\"\"a\"\"\" // [impl->Y]\"\"\"\" + \"\"; // [impl->C]\n",
     {"impl->A@1:22", "impl->B@4:11", "impl->C@5:44"}},
    {"kotlin_templates_hold_code_with_quotes",
     "a.kt",
     "val a = \"${ if (b) \"x // [impl->X]\" else \"y\" }\" // [impl->A]\n"
     "val q = \"${ '\"' } // [impl->Y]\" // [impl->B]\nval r = \"\"\"a\\\"\"\" // [impl->C]\n",
     {"impl->A@1:52", "impl->B@2:36", "impl->C@3:21"}},
    // Interpolation holes hold code, whose strings are strings: no comment
    // opens inside them and no tag is found there.
    {"csharp_interpolation_holes_read_code",
     "A.cs",
     "var a = $\"{Glob(\"logs/*.txt\")}\"; // [impl->A]\n"
     "var b = $@\"{Glob(@\"src\\*.cs\")} \"\"/*\"\" {{ // [impl->X] }}\"; // [impl->B]\n"
     "var c = $\"{x:#,##0} {d:HH':'mm} {(a ? \"//\" : \"b\")} {{\"; // [impl->C]\n"
     "var r = $$\"\"\"{{Glob(\"/*\")}} { \"\"\"; // [impl->D]\n"
     "var s = $\"\"\"{ \"\"\"/*\"\"\" } // [impl->Y]\"\"\"; // [impl->E]\n"
     "var t = @$\"a\n"
     "{b /* [impl->F] */}\"; // [impl->G]\n",
     {"impl->A@1:37", "impl->B@2:63", "impl->C@3:60", "impl->D@4:39", "impl->E@5:46", "impl->F@7:7",
      "impl->G@7:26"}},
    {"swift_interpolation_holes_read_code",
     "a.swift",
     "let a = \"\\(s.replacingOccurrences(of: \"src/*\", with: \"\"))\" // [impl->A]\n"
     "let b = \"\"\"\n"
     "  \\(f(\"/* [impl->X]\")) \"//\"\n"
     "  \"\"\" // [impl->B]\n"
     "let c = #\"\\#(g(\"a // b\")) \\( \"# // [impl->C]\n"
     "let d = ##\"\"\"\n"
     "  \\##(h(#\"/*\"#)) \\#( \"# \"\n"
     "  \"\"\"## // [impl->D]\n"
     "let e = \"\\\\(not code /*\" // [impl->E]\n",
     {"impl->A@1:63", "impl->B@4:10", "impl->C@5:36", "impl->D@8:12", "impl->E@9:29"}},
    {"scala_interpolators_read_code_in_holes",
     "a.scala",
     "val a = s\"${root.resolve(\"src/*.scala\")}\" // [impl->A]\n"
     "val b = f\"$x%2.2f ${\"/*\"} $$\" // [impl->B]\n"
     "val c = \"${ not code /*\" // [impl->C]\n"
     "val d = s\"\"\"${\"\\\"\\\"\\\"\"} $${ \"/* [impl->X] } ${ Map(\"a\" -> s\"${\"//\"}\") "
     "}\"\"\" // [impl->D]\n"
     "val e = raw\"a\\\"b\" // [impl->E]\n",
     {"impl->A@1:46", "impl->B@2:34", "impl->C@3:29", "impl->D@4:79", "impl->E@5:22"}},
    {"python_fstring_holes_read_code",
     "a.py",
     "a = f\"{\"# x\"}\" # [impl->A]\n"
     "b = f'{f\"{x!r:>{w}}\"}' # [impl->B]\n"
     "c = f\"{x:#x} {{ # [impl->X] }}\" # [impl->C]\n"
     "d = f\"\"\"{\n"
     "    y  # [impl->D]\n"
     "}\"\"\" # [impl->E]\n"
     "e = f\"{a[1:2]} {d['#']} {ds[{'k': 1}['k']]}\" # [impl->F]\n"
     "g = rb\"{'#'\" # [impl->G]\n"
     "h = Rf'{x}\\{y}' # [impl->H]\n"
     "i = \"{'#'}\" # [impl->I]\n",
     {"impl->A@1:18", "impl->B@2:26", "impl->C@3:35", "impl->D@5:10", "impl->E@6:8", "impl->F@7:48",
      "impl->G@8:16", "impl->H@9:19", "impl->I@10:15"}},
    // JSX text is text: no comment opens in it; {…} in JSX is code again.
    {"jsx_text_is_text",
     "a.tsx",
     "const a = <p>Sources live in src/*.js</p>; const s = \"*/ [impl->X]\"; // [impl->A]\n"
     "const b = <div title='it\"s' /* [impl->B] */>\n"
     "  Don't put it in src/*.ts\n"
     "  {/* [impl->C] */}\n"
     "  {items.map((i) => <li key={i}>{i} it's</li>)}<br/><>x</>\n"
     "</div>; const t = \"*/ [impl->Y]\"; // [impl->D]\n"
     "const c = <div>// note</div>; const u = '[impl->Z]'; // [impl->E]\n"
     "const id = <T,>(x: T) => x; /* [impl->F] */\n"
     "const lt = a <b; // [impl->G]\n"
     "let p: Props<{ a: 1, }> = x + '</>'; // [impl->H]\n",
     {"impl->A@1:73", "impl->B@2:32", "impl->C@4:7", "impl->D@6:38", "impl->E@7:57", "impl->F@8:32",
      "impl->G@9:21", "impl->H@10:41"}},
    // .ts files hold no JSX: <T> there is a type.
    {"typescript_has_no_jsx",
     "a.ts",
     "const v = <HTMLElement>document.body; // [impl->A]\n"
     "const f = <T>(x: T): T => x; // [impl->B]\n"
     "const s = <string>name + \"</string>\"; // [impl->C]\n",
     {"impl->A@1:42", "impl->B@2:33", "impl->C@3:42"}},
    {"ruby_regex_and_heredocs",
     "a.rb",
     "if s =~ /[\"#]/ then x end # [impl->A]\nt = <<~EOS\n  # [impl->X] \"\n  EOS\n"
     "puts(<<-'END') # [impl->B]\n # [impl->Y]\n END\narr << item # [impl->C]\n"
     "class << self # [impl->D]\nx = a<<B # [impl->E]\n",
     {"impl->A@1:29", "impl->B@5:18", "impl->C@8:15", "impl->D@9:17", "impl->E@10:12"}},
    {"ruby_percent_literals_and_interpolation",
     "a.rb",
     "M = %r|a\"?b|ni # [impl->A]\nt = %(x #{y} \") # [impl->B]\nr = \"#{a.map { |i| \"#{i}\" }}\" "
     "# [impl->C]\n"
     "x = 10 % 3 # [impl->D]\ny = [%\\h, 1] # [impl->E]\n",
     {"impl->A@1:18", "impl->B@2:19", "impl->C@3:33", "impl->D@4:14", "impl->E@5:16"}},
    {"ruby_regex_over_several_lines",
     "a.rb",
     "re = /a\n  #{b} # [impl->X]\n/x # [impl->A]\nq = a / b # [impl->B]\n"
     "case p when Array\n  /\\.#{x} # [impl->Y]\n/ end # [impl->C]\nc = ?/ # [impl->D]\n"
     "d = <<-EOF.dup # [impl->E]\n# [impl->Z]\nEOF\n# [impl->F]\n",
     {"impl->A@3:6", "impl->B@4:13", "impl->C@7:9", "impl->D@8:10", "impl->E@9:18",
      "impl->F@12:3"}},
    {"swift_raw_strings",
     "a.swift",
     "let a = #\"\\\"# // [impl->A]\nlet b = ##\"a \"# // [impl->X]\"##; // [impl->B]\n"
     "let c = #\"\"\"\n\"\"\" // [impl->Y]\n\"\"\"#\n#if DEBUG // [impl->C]\n"
     // """ not ending its line opens no multi-line string: this is #"…"# holding one quote
     "let d = #\"\"\"# // [impl->D]\n",
     {"impl->A@1:18", "impl->B@2:37", "impl->C@6:14", "impl->D@7:18"}},
    {"lua_long_brackets",
     "a.lua",
     "local s = [[\n-- [impl->X]\n]] -- [impl->A]\n"
     "local t = [==[ ]] -- [impl->Y] ]==] --[==[ [impl->B] ]] ]==] x = 1 -- [impl->C]\n",
     {"impl->A@3:7", "impl->B@4:44", "impl->C@4:71"}},
    {"shell_command_substitution_inside_double_quotes",
     "a.sh",
     "x=\"$(echo \"a\" | sed -e \"s/'//g\")\" # [impl->A]\ny=\"$( (cd d; pwd) # [impl->B]\n)\" # "
     "[impl->C]\n",
     {"impl->A@1:37", "impl->B@2:21", "impl->C@3:6"}},
    {"shell_escaped_quote_in_code",
     "a.sh",
     "os=$(cat f | tr -d \\\") # [impl->A]\necho \\# [impl->X] \"# [impl->Y]\" # [impl->B]\n",
     {"impl->A@1:26", "impl->B@2:35"}},
    {"js_regex_after_a_comment",
     "a.js",
     "x = [\n  1, // one\n  /\"/.source, // [impl->A]\n]; // [impl->B]\n",
     {"impl->A@3:18", "impl->B@4:7"}},
    {"js_hashbang_line",
     "a.js",
     "#!/usr/bin/env node [impl->A]\nlet a = b; // [impl->B]\n",
     {"impl->A@1:21", "impl->B@2:15"}},
    // Shell
    {"shell_hash_at_word_start_only",
     "a.sh",
     "echo $# ${#x} a#b '# [impl->X]' \"# [impl->Y]\" # [impl->A]\n#[impl->B]\n",
     {"impl->A@1:49", "impl->B@2:2"}},
    {"shell_heredoc_bodies_are_text",
     "a.sh",
     "cat <<EOF # [impl->A]\n# [impl->X]\nEOF\ncat <<-'END' >f\n\t# [impl->Y]\n\tEND\n"
     "cat <<< '# no' # [impl->B]\necho $((1 << 2)) # [impl->C]\n# [impl->D]\n",
     {"impl->A@1:13", "impl->B@7:18", "impl->C@8:20", "impl->D@9:3"}},
    {"shell_heredoc_two_on_one_line_and_unterminated",
     "a.sh",
     "paste <<A <<\"B\"\n# [impl->X]\nA\n# [impl->Y]\nB\n# [impl->E]\ncat <<Z\n# [impl->W]\n",
     {"impl->E@6:3"}},
    // TOML and YAML
    {"toml_strings_and_comments",
     "a.toml",
     "a = \"# [impl->X]\" # [impl->A]\nb = '''\n# [impl->Y]\n'''\n",
     {"impl->A@1:21"}},
    {"yaml_hash_needs_a_word_start",
     "a.yaml",
     "url: http://x#[impl->X]\nkey: it's # [impl->A]\nq: '# [impl->Y]' # [impl->B]\n",
     {"impl->A@2:13", "impl->B@3:20"}},
    // Others from the table
    {"cmake_bracket_comment",
     "CMakeLists.txt",
     "#[[ [impl->A]\n]] set(X \"# [impl->X]\") # [impl->B]\n",
     {"impl->A@1:5", "impl->B@2:27"}},
    {"sql_dash_comment", "a.sql", "select '-- [impl->X]'; -- [impl->A]\n", {"impl->A@1:27"}},
    {"makefile_by_name", "sub/Makefile", "all: # [impl->A]\n", {"impl->A@1:8"}},
    {"make_recipe_lines_are_shell_text",
     "a.mk",
     "all:\n\t@echo \"#!/bin/sh [impl->X]\" > x # [impl->A]\n\tawk '/#/ [impl->Y]' \\\n"
     "\t  f # [impl->B]\nV = \"a # [impl->C]\"\nW = a\\#b # [impl->D]\n",
     {"impl->A@2:36", "impl->B@4:8", "impl->C@5:10", "impl->D@6:12"}},
};

// Each case runs as Languages/TagsInComments.FindsExactlyTheTagsInComments/<case name>, so a
// failure names the case directly.
INSTANTIATE_TEST_SUITE_P(Languages, TagsInComments, testing::ValuesIn(kTagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Near-misses are looked for where tags are, in comments (and Python
// docstrings) only; a file that
// holds one and no tag is read too, and a wide file gives the places of its
// UTF-8 text.
TEST(ScanFile, NearMissesStandInCommentsOnly) {
  // `text` is a std::string rather than a view because one row is built at run time by
  // encode_wide, and the array must own those bytes.
  struct Row {
    std::string_view path;
    std::string text;
    // Each entry is the near-miss as written, then its 1-based line and byte column.
    std::vector<std::string> near;  // "written@line:column"
  };
  // Tag-like text in ordinary strings and in prose gives no near-miss, while the same text in a
  // comment or a leading Python docstring does. For example, in the first Rust row "[impl ->R-2]"
  // is at 1:28: the 22-byte `let s = "..."` and "; // " put '[' at byte 28.
  const Row rows[] = {
      {"a.rs",
       "let s = \"[impl ->R-1]\"; // [impl ->R-2]\n/* [ unit->R-3 ] */\n",
       {"[impl ->R-2]@1:28", "[ unit->R-3 ]@2:4"}},
      {"a.py", "s = '[impl=>R-1]'  # [impl=>R-2]\n\"\"\"[doc - R-3]\"\"\"\n", {"[impl=>R-2]@1:22"}},
      {"a.py", "\"\"\"Docs [doc - R-1].\"\"\"\ns = \"[impl=>R-2]\"\n", {"[doc - R-1]@1:9"}},
      {"README.md",
       "See [impl-trait] and [impl -> R-1].\n<!-- [doc -> R-2] -->\n# T\n",
       {"[doc -> R-2]@2:6"}},
      {"a.go", "// [unit->R-1] and [unit-->R-2]\nfunc f() {}\n", {"[unit-->R-2]@1:20"}},
      {"a.rs",
       test_support::encode_wide(test_support::WideForm::utf16le, "// \xC3\xA9 [int -> R-1]\n"),
       {"[int -> R-1]@1:7"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Each row's path maps to a registered language, so the pointer is dereferenced without a
    // check.
    const FileScan scan = scan_file(*language_for_path(row.path), row.text, PlacementRules{});
    std::vector<std::string> near;
    for (const NearMiss& n : scan.near_misses) {
      // `written` is kept as it stands in the file, including its odd spacing or arrow, so the
      // expected strings spell it byte for byte.
      near.push_back(n.written + "@" + std::to_string(n.line) + ":" + std::to_string(n.column));
    }
    // In the UTF-16 row the column is 7, not 6. "// " takes 3 bytes and "é" takes 2 in UTF-8, so
    // the column is that of the decoded text and not of 16-bit units.
    EXPECT_EQ(near, row.near);
  }
}

// The judged flag comes only from whether the row has a grammar, not from whether tags were found
// or placed.
TEST(ScanFile, UnknownFilesAreNotScannedAndJudgedFollowsTheGrammar) {
  EXPECT_EQ(language_for_path("notes.txt"), nullptr);
  const Language* tla = language_for_path("specs/Model.tla");
  ASSERT_NE(tla, nullptr);
  // TLA+ has no grammar, so its tag is still collected for coverage while verdicts stay empty.
  const FileScan scan = scan_file(*tla, "\\* [impl->A]\n", PlacementRules{});
  EXPECT_FALSE(scan.judged);
  EXPECT_TRUE(scan.verdicts.empty());
  EXPECT_EQ(scan.tags.size(), 1u);
  // Rust carries a grammar, so the one tag gets exactly one verdict. scan_file gives one verdict
  // per tag whether or not enforcement is on.
  const FileScan rust = scan_file(*language_for_path("a.rs"), "// [impl->A]\nfn f() {}\n", {});
  EXPECT_TRUE(rust.judged);
  EXPECT_EQ(rust.verdicts.size(), 1u);
}

// `text` is written once in UTF-8 and re-encoded in each wide form by the test, so one expected
// list serves all five encodings.
struct WideCase {
  const char* name;
  std::string_view path;
  std::string text;  // UTF-8, re-encoded in each wide form
  std::vector<std::string> tags;
};

// Lines and byte columns of a UTF-16 or UTF-32 file are those of its UTF-8
// text: the same tags at the same places, whatever the form.
TEST(ScanFile, WideTextGivesTheTagsLinesAndColumnsOfItsUtf8Text) {
  using test_support::WideForm;
  const WideCase cases[] = {
      {"Rust, accents and a character past U+FFFF before tags",
       "a.rs",
       "// caf\xC3\xA9 [impl->A]\n/* \xF0\x9D\x84\x9E */ // [unit->B]\nfn f() {}\n",
       {"impl->A@1:10", "unit->B@2:15"}},
      {"C# with CRLF line ends",
       "Program.cs",
       "// \xE2\x82\xAC [impl->A]\r\nclass C {}\r\n/* [doc->B] */\r\n",
       {"impl->A@1:8", "doc->B@3:4"}},
      {"Markdown, tag-like text in code is no tag",
       "a.md",
       "<!-- [doc->A] -->\n```\n<!-- [doc->X] -->\n```\n\xC3\xA9 <!-- [doc->B] -->\n",
       {"doc->A@1:6", "doc->B@5:9"}},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The UTF-8 baseline is checked first with ASSERT, which ends the test on failure, so a wrong
    // expectation fails once rather than again for every wide form.
    ASSERT_EQ(found(c.path, c.text), c.tags);
    for (WideForm form :
         {WideForm::utf16le, WideForm::utf16be, WideForm::utf32le, WideForm::utf32be}) {
      SCOPED_TRACE(std::string(test_support::form_name(form)));
      // Each of the four wide forms must give the very same renderings as the UTF-8 text: the same
      // tags, lines and byte columns.
      EXPECT_EQ(found(c.path, test_support::encode_wide(form, c.text)), c.tags);
    }
  }
}

// The text starts with the UTF-16LE byte order mark, then "// " as UTF-16LE units, then 0xD834, a
// high surrogate with no low one after it. Later comes 0xDD1E, a low surrogate alone, and the
// trailing "x" leaves an odd byte count.
TEST(ScanFile, MalformedWideTextDoesNotStopTheScan) {
  // A lone high surrogate in the first comment, a lone low one in the
  // second, and an odd byte at the end: the tags around them are found.
  const std::string text =
      std::string("\xFF\xFE") + std::string("/\0/\0 \0\x34\xD8", 8) +
      test_support::encode_wide(test_support::WideForm::utf16le, "[impl->A]\n// ", false) +
      std::string("\x1E\xDD", 2) +
      test_support::encode_wide(test_support::WideForm::utf16le, " [unit->B]\n", false) + "x";
  EXPECT_EQ(found("a.rs", text), (std::vector<std::string>{"impl->A@1:7", "unit->B@2:8"}));
}

// Inputs that once upset readers: nothing may crash, hang or read past the end.
TEST(ScanFile, PathologicalInputsDoNotCrash) {
  // Each large input is about 1 MiB (1 << 20 bytes), so any reader work that grows faster than the
  // input shows up as a hang.
  const std::string long_line(1 << 20, 'x');
  std::string many_brackets(1 << 20, '[');
  std::string many_ticks;
  // Runs of 1 to 199 backticks separated by spaces stress the matching of inline-code spans of
  // unequal length. When run % 200 is 0, only a space is added.
  for (int run = 1; many_ticks.size() < (1 << 20); ++run)
    many_ticks += std::string(run % 200, '`') + " ";
  // Thousands of tiny block comments, each holding a tag, stress tag collection and, in judged
  // languages, one verdict per tag.
  std::string alternating;
  while (alternating.size() < (1 << 20)) alternating += "/*[impl->A]*/x";
  // Elements nested in the holes of elements, and holes in holes of
  // interpolated strings, none of them closed.
  std::string nested_jsx = "x = ";
  std::string nested_attributes = "x = ";
  std::string nested_holes = "s = f\"";
  // Only nested_jsx's length stops the loop. It gains 4 bytes per pass, about 262,000 passes in
  // all, and the other two strings grow in step to about 1.5 and 1.75 MiB, each nested that many
  // levels deep and never closed.
  while (nested_jsx.size() < (1 << 20)) {
    nested_jsx += "<a>{";
    nested_attributes += "<a b={";
    nested_holes += "{f'{f\"";
  }
  // The short inputs are lone or truncated openers for every reader (comment, string, raw string,
  // fence, template hole). The fragments after a tag break off in the code that follows it, such
  // as `pub(`, `extern "C"`, `macro_rules!` or an attribute.
  const std::vector<std::string> inputs = {
      "",
      "[",
      "\xEF\xBB\xBF",
      "\r\n",
      "\r",
      "// [impl->",
      "/*",
      "/* /* /*",
      "\"",
      "r#\"",
      "'",
      "'\\",
      "#[",
      "#![",
      "<!--",
      "```",
      "`",
      "R\"x(",
      "`${",
      "`${ { `",
      "\"\"\"",
      "pub(",
      "// [impl->A]\npub(in a::b",
      "// [impl->A]\nextern \"C\"",
      "// [impl->A]\nmacro_rules!",
      "/// [doc->A]\n#[test",
      "// [unit->A]\n#[test]",
      "fn f() {} // [impl->A]",
      "x\n// [impl->A] ",
      long_line,
      "// " + long_line + " [impl->A]",
      many_brackets,
      "// " + many_brackets,
      "<!-- " + many_brackets + " -->",
      many_ticks,
      alternating,
      nested_jsx + "\n// [impl->A]",
      nested_attributes + "\n// [impl->A]",
      nested_holes + "\n# [impl->A]",
  };
  // Every input goes to every registered row, not only the language it was written for, so each
  // reader also meets other languages' syntax.
  for (const Language& language : languages()) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(std::string(language_name(language)) + ": " + input.substr(0, 40));
      // A crash, a hang or an out-of-bounds read fails this test by itself. The assertions below
      // only check what the result must always hold.
      const FileScan scan = scan_file(language, input, PlacementRules{});
      if (scan.judged) {
        // One verdict per tag holds even with no tags, because scan_file then leaves verdicts
        // empty.
        EXPECT_EQ(scan.verdicts.size(), scan.tags.size());
      }
      for (const Tag& t : scan.tags) {
        // Lines and columns are 1-based, so a 0 would mean a position was computed before the
        // first byte, as could happen at a stripped mark or an empty line.
        EXPECT_GE(t.line, 1u);
        EXPECT_GE(t.column, 1u);
      }
    }
  }
}

}  // namespace
}  // namespace vouchline
