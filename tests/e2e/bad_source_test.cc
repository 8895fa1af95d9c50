// Awkward source files, run through the real binary: odd line ends and
// encodings, binary bytes, constructs that never close, and inputs far larger
// than any real file. Each run must end with a correct report: every tag
// found where it stands, at its exact line, and nothing that is not a tag.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "support/checker_run.h"
#include "support/temp_tree.h"
#include "support/wide_text.h"

namespace {

using Json = nlohmann::json;
using test_support::encode_wide;
using test_support::TempTree;
using test_support::WideForm;

constexpr std::string_view kManifest =
    "[scan]\nroots = [\"src\", \"docs\"]\n[[requirements]]\nid = \"A\"\nrequired_stages = "
    "[\"impl\"]\n"
    "[[requirements]]\nid = \"B\"\nrequired_stages = [\"doc\"]\n";

placement::Finished run(const TempTree& tree, const std::vector<std::string>& args) {
  return test_support::run_checker(VOUCHLINE_EXE, tree.root(), args);
}

// Every tag the report lists under a requirement, as "A impl src/a.rs:3",
// with " misplaced" appended when it was judged so.
std::vector<std::string> tag_sites(const Json& report) {
  std::vector<std::string> out;
  for (const Json& req : report["requirements"]) {
    for (const auto& [stage, status] : req["stages"].items()) {
      for (const Json& tag : status["tags"]) {
        out.push_back(req["id"].get<std::string>() + " " + stage + " " +
                      tag["path"].get<std::string>() + ":" +
                      std::to_string(tag["line"].get<int>()) +
                      (tag["misplaced"].get<bool>() ? " misplaced" : ""));
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every finding as "misplaced_tag src/a.rs:3", in report order.
std::vector<std::string> finding_sites(const Json& report) {
  std::vector<std::string> out;
  for (const Json& f : report["findings"]) {
    out.push_back(f["code"].get<std::string>() + " " + f["path"].get<std::string>() + ":" +
                  std::to_string(f["line"].get<int>()));
  }
  return out;
}

// A literal with the NUL bytes inside it, but not the one that ends it.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

struct SourceCase {
  const char* name;
  std::string path;
  std::string content;
  std::vector<std::string> tags;      // see tag_sites
  std::vector<std::string> findings;  // see finding_sites
};

// The manifest's two requirements want an impl tag of A and a doc tag of B;
// rows that bring neither show these coverage findings.
const std::string kNoA = "incomplete_stage vouchline.toml:3";
const std::string kNoB = "incomplete_stage vouchline.toml:6";

TEST(BadSource, EachFileGivesExactTagsAndFindings) {
  const SourceCase cases[] = {
      {"CRLF line ends in Rust",
       "src/a.rs",
       "//! Module.\r\n\r\n// [impl->A]\r\nconst X: u8 = 1;\r\n\r\n/* two\r\n   lines */\r\n"
       "// [impl->A]\r\npub fn f() {}\r\n\r\n/// [doc->B]\r\n/// more\r\npub struct S;\r\n",
       {"A impl src/a.rs:3 misplaced", "A impl src/a.rs:8", "B doc src/a.rs:11"},
       {"misplaced_tag src/a.rs:3"}},
      {"CRLF line ends in Markdown",
       "docs/a.md",
       "# Title\r\n\r\n<!-- [doc->B] -->\r\n## Section\r\n\r\n<!-- [doc->B] -->\r\nText.\r\n",
       {"B doc docs/a.md:3", "B doc docs/a.md:6 misplaced"},
       {"misplaced_tag docs/a.md:6", kNoA}},
      {"a lone CR does not end a line",
       "src/a.rs",
       "// [impl->A]\rconst X: u8 = 1;\npub fn f() {}\n",
       {"A impl src/a.rs:1"},
       {kNoB}},
      {"byte-order mark before a module header",
       "src/a.rs",
       "\xEF\xBB\xBF//! [doc->B]\n\n// [impl->A]\npub fn f() {}\n",
       {"A impl src/a.rs:3", "B doc src/a.rs:1"},
       {}},
      {"byte-order mark before a Markdown heading",
       "docs/a.md",
       "\xEF\xBB\xBF<!-- [doc->B] -->\n# Title\n",
       {"B doc docs/a.md:1"},
       {kNoA}},
      {"invalid UTF-8 around tags",
       "src/a.rs",
       "// caf\xE9 \xFF\xFE\n// \xC3[impl->A]\xC3\npub fn f\xFF() {}\n",
       {"A impl src/a.rs:2"},
       {kNoB}},
      {"NUL and control bytes",
       "src/a.rs",
       bytes("\0\x01\x02\x03 binary \0\n// [impl->A]\npub fn f() {}\n"),
       {"A impl src/a.rs:2"},
       {kNoB}},
      {"UTF-16LE Rust with CRLF line ends, as Windows editors save it",
       "src/a.rs",
       encode_wide(WideForm::utf16le,
                   "//! Module.\r\n\r\n// [impl->A]\r\npub fn f() {}\r\n"
                   "/// caf\xC3\xA9 [doc->B]\r\npub struct S;\r\n"),
       {"A impl src/a.rs:3", "B doc src/a.rs:5"},
       {}},
      {"UTF-16BE Markdown",
       "docs/a.md",
       encode_wide(WideForm::utf16be, "# Title\n\n<!-- [doc->B] -->\n## \xF0\x9D\x84\x9E\n"),
       {"B doc docs/a.md:3"},
       {kNoA}},
      {"UTF-32LE Rust with a misplaced tag",
       "src/a.rs",
       encode_wide(WideForm::utf32le, "// [impl->A]\npub fn f() {}\n// [impl->A]\n"),
       {"A impl src/a.rs:1", "A impl src/a.rs:3 misplaced"},
       {"misplaced_tag src/a.rs:3", kNoB}},
      {"UTF-32BE C, judged on its decoded text",
       "src/a.c",
       encode_wide(WideForm::utf32be,
                   "/// [doc->B]\n// [impl->A]\nint f(void);\nint x; // [impl->A]\n"),
       {"A impl src/a.c:2", "A impl src/a.c:4 misplaced", "B doc src/a.c:1"},
       {"misplaced_tag src/a.c:4"}},
      {"UTF-16LE with lone surrogates and an odd last byte",
       "src/a.rs",
       bytes("\xFF\xFE/\0/\0\x34\xD8\n\0") +
           encode_wide(WideForm::utf16le, "// [impl->A]\npub fn f() {}\n// ", false) +
           bytes("\x1E\xDD") + encode_wide(WideForm::utf16le, "[doc->B]\n", false) + "x",
       {"A impl src/a.rs:2", "B doc src/a.rs:4 misplaced"},
       {"misplaced_tag src/a.rs:4"}},
      {"UTF-16 without a mark stays bytes: no tag is seen",
       "src/a.rs",
       encode_wide(WideForm::utf16le, "// [impl->A]\npub fn f() {}\n", false),
       {},
       {kNoA, kNoB}},
      {"unterminated string hides what follows",
       "src/a.rs",
       "// [impl->A]\npub fn f() {}\nconst S: &str = \"open // [doc->B]\n// [doc->B]\n",
       {"A impl src/a.rs:1"},
       {kNoB}},
      {"unterminated raw string hides what follows",
       "src/a.rs",
       "// [impl->A]\npub fn f() {}\nconst S: &str = r##\"open \"# // [doc->B]\n// [doc->B]\n",
       {"A impl src/a.rs:1"},
       {kNoB}},
      {"unclosed block comment in Rust",
       "src/a.rs",
       "// [impl->A]\npub fn f() {}\n/* open\n// [impl->A]\npub fn g() {}\n",
       {"A impl src/a.rs:1", "A impl src/a.rs:4 misplaced"},
       {"misplaced_tag src/a.rs:4", kNoB}},
      {"unclosed nested block comment in Rust",
       "src/a.rs",
       "/* /* */ [impl->A] */ pub fn f() {}\n/* /* [impl->A] */\npub fn g() {}\n",
       {"A impl src/a.rs:1", "A impl src/a.rs:2 misplaced"},
       {"misplaced_tag src/a.rs:2", kNoB}},
      {"unclosed HTML comment in Markdown",
       "docs/a.md",
       "# Title\n<!-- [doc->B]\n\n# Next\n",
       {"B doc docs/a.md:2 misplaced"},
       {"misplaced_tag docs/a.md:2", kNoA}},
      {"unclosed code fence in Markdown",
       "docs/a.md",
       "<!-- [doc->B] -->\n# Title\n```\n<!-- [doc->B] -->\n# Not a heading\n",
       {"B doc docs/a.md:1"},
       {kNoA}},
      {"unclosed block comment in C: both tags trail the variable",
       "src/a.c",
       "int x; /* [impl->A]\nint f(void);\n// [doc->B]\n",
       {"A impl src/a.c:1 misplaced", "B doc src/a.c:3 misplaced"},
       {"misplaced_tag src/a.c:1", "misplaced_tag src/a.c:3"}},
      {"unterminated Python string",
       "src/a.py",
       "# [impl->A]\nx = \"\"\"open\n# [doc->B]\n",
       {"A impl src/a.py:1 misplaced"},
       {"misplaced_tag src/a.py:1", kNoB}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.write("vouchline.toml", kManifest);
    tree.write(c.path, c.content);
    std::filesystem::create_directories(tree.root() / "src");
    std::filesystem::create_directories(tree.root() / "docs");
    const auto r = run(tree, {"check", "--json"});
    ASSERT_TRUE(r.exit_code.has_value()) << r.stderr_bytes;
    const Json report = Json::parse(r.stdout_bytes);
    EXPECT_EQ(tag_sites(report), c.tags) << r.stdout_bytes;
    EXPECT_EQ(finding_sites(report), c.findings) << r.stdout_bytes;
    EXPECT_EQ(*r.exit_code, c.findings.empty() ? 0 : 1);
    EXPECT_TRUE(r.stderr_bytes.empty()) << r.stderr_bytes;
  }
}

// Generated at run time, never stored: each must end in a correct report
// without running out of stack or memory.
TEST(BadSource, HundredMegabyteLineIsScannedWhole) {
  // One 100 MB line: a 50 MB string whose text looks like a tag, then a 50 MB
  // comment that ends in a real tag, which trails the constant the line declares.
  const std::string half(50u << 20, 'x');
  TempTree tree;
  tree.write("vouchline.toml", kManifest);
  std::filesystem::create_directories(tree.root() / "docs");
  tree.write("src/big.rs", "const S: &str = \"" + half + " // [doc->B] \\\" /* [doc->B] */\"; // " +
                               half + " [impl->A]\npub fn f() {}\n");
  const auto r = run(tree, {"check", "--json"});
  ASSERT_EQ(r.exit_code, 1) << r.stderr_bytes << r.stdout_bytes.substr(0, 2000);
  const Json report = Json::parse(r.stdout_bytes);
  EXPECT_EQ(tag_sites(report), std::vector<std::string>{"A impl src/big.rs:1 misplaced"});
  EXPECT_EQ(finding_sites(report), (std::vector<std::string>{"misplaced_tag src/big.rs:1", kNoB}));
}

TEST(BadSource, BlockCommentsNestedAHundredThousandDeep) {
  constexpr std::size_t kDepth = 100'000;
  struct Row {
    const char* language;
    const char* extension;
    std::string_view open;
    std::string_view close;
  };
  const Row rows[] = {
      {"Rust", "rs", "/*", "*/"},   {"Haskell", "hs", "{-", "-}"},  {"Swift", "swift", "/*", "*/"},
      {"Kotlin", "kt", "/*", "*/"}, {"Scala", "scala", "/*", "*/"},
  };
  const auto repeat = [](std::string_view text, std::size_t n) {
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    const std::string closed = repeat(row.open, kDepth) + repeat(row.close, kDepth - 1);
    const std::string path = std::string("src/deep.") + row.extension;
    TempTree tree;
    tree.write("vouchline.toml", kManifest);
    std::filesystem::create_directories(tree.root() / "docs");
    // Line 1: A stands one level deep, B after the last close is code, not a tag.
    // Line 2 opens the comments again and never closes them: C and B are in it.
    tree.write(path, closed + " [impl->A] " + std::string(row.close) + " x[doc->B]\n" +
                         repeat(row.open, kDepth) + " [doc->B]\n\n[impl->A]\n");
    const auto r = run(tree, {"check", "--json"});
    ASSERT_TRUE(r.exit_code.has_value()) << r.stderr_bytes;
    const Json report = Json::parse(r.stdout_bytes);
    std::vector<std::string> want = {"A impl " + path + ":1", "A impl " + path + ":4",
                                     "B doc " + path + ":2"};
    if (std::string_view(row.extension) != "hs") {
      // Judged (all but Haskell): the unclosed comment reaches the end of the file, so nothing
      // follows.
      want = {"A impl " + path + ":1 misplaced", "A impl " + path + ":4 misplaced",
              "B doc " + path + ":2 misplaced"};
    }
    EXPECT_EQ(tag_sites(report), want);
  }
}

// Reads a JSON report without building it in memory: keeps the summary's
// numbers and counts the tags listed under each stage.
class ReportCounter : public nlohmann::json_sax<Json> {
 public:
  std::map<std::string, std::uint64_t> summary;
  std::map<std::string, std::size_t> stage_tags;  // "A impl" -> count
  std::size_t findings = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t n) override {
    return number_unsigned(static_cast<number_unsigned_t>(n));
  }
  bool number_unsigned(number_unsigned_t n) override {
    if (depth() == 2 && frame(0) == "summary") summary[key_] = n;
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& text) override {
    if (depth() == 3 && frame(1) == "requirements" && key_ == "id") requirement_ = text;
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    // A tag: requirements[i].stages.<stage>.tags[j]
    if (depth() == 6 && frame(0) == "tags" && frame(2) == "stages") {
      ++stage_tags[requirement_ + " " + frame(1)];
    }
    if (depth() == 2 && frame(0) == "findings") ++findings;
    return open();
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    key_ = name;
    return true;
  }
  bool parse_error(std::size_t at, const std::string&,
                   const nlohmann::detail::exception& e) override {
    ADD_FAILURE() << "the report is not JSON at byte " << at << ": " << e.what();
    return false;
  }

 private:
  // Containers entered, each named by the key it is the value of ("" in arrays).
  std::size_t depth() const { return frames_.size(); }
  const std::string& frame(std::size_t from_top) const {
    return frames_[frames_.size() - 1 - from_top];
  }
  bool open() {
    frames_.push_back(in_array_.empty() || !in_array_.back() ? key_ : frames_.back());
    in_array_.push_back(false);
    return true;
  }
  bool close() {
    frames_.pop_back();
    in_array_.pop_back();
    return true;
  }

  std::vector<std::string> frames_;
  std::vector<bool> in_array_;
  std::string key_;
  std::string requirement_;
};

// A sanitizer build runs the checker many times slower; there the same file
// is a tenth of the size, which still takes every path a million tags take.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kTags = 100'000;
#else
constexpr std::size_t kTags = 1'000'000;
#endif

TEST(BadSource, MillionTagsInOneFileAreAllCounted) {
  std::string text;
  text.reserve(kTags * 13 + 64);
  for (std::size_t i = 0; i < kTags; ++i) text += "// [impl->A]\n";
  text += "pub fn f() {}\n// [doc->B] [doc->Z]\n";
  TempTree tree;
  tree.write("vouchline.toml", kManifest);
  std::filesystem::create_directories(tree.root() / "docs");
  tree.write("src/many.rs", text);

  const auto r = run(tree, {"check", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.stderr_bytes;
  ReportCounter counter;
  ASSERT_TRUE(Json::sax_parse(r.stdout_bytes, &counter));
  EXPECT_EQ(counter.summary["tags"], kTags + 2);
  EXPECT_EQ(counter.summary["taggedFiles"], 1u);
  EXPECT_EQ(counter.summary["filesScanned"], 1u);
  EXPECT_EQ(counter.summary["requirementsComplete"], 2u);
  EXPECT_EQ(counter.stage_tags["A impl"], kTags);
  EXPECT_EQ(counter.stage_tags["B doc"], 1u);
  // The trailing doc tags have nothing after them; Z is not declared.
  EXPECT_EQ(counter.summary["findings"], 3u);
  EXPECT_EQ(counter.findings, 3u);

  const auto human = run(tree, {"check"});
  EXPECT_EQ(human.exit_code, 1);
  EXPECT_NE(human.stdout_bytes.find("vouchline: FAIL: 3 findings (2 misplaced_tag, 1 "
                                    "unknown_requirement); 2 of 2 requirements complete; " +
                                    std::to_string(kTags + 2) + " tags in 1 of 1 file scanned\n"),
            std::string::npos)
      << human.stdout_bytes;
}

}  // namespace
