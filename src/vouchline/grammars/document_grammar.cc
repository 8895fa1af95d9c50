// The placement grammar of the documentation languages: Markdown,
// reStructuredText and AsciiDoc. Their readers (lex/) tell what each line
// is; a doc tag is judged against the heading it stands on or above (in
// Markdown also against the section of the heading that declares its
// requirement), its messages formed from the verdict module's pieces.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/verdict.h"
#include "vouchline/lex/asciidoc.h"
#include "vouchline/lex/markdown.h"
#include "vouchline/lex/restructuredtext.h"

namespace vouchline {

namespace {

// How the document judge reads a documentation language.
struct DocumentRules {
  std::string_view document;  // "a Markdown document", named when a code-stage tag stands in one
  // Blank lines pass between a tag and its heading, where the language wants
  // one after a comment (reStructuredText); otherwise a blank line ends the
  // tag's reach.
  bool blank_lines_pass = false;
};

// What each line kind is called in messages, in the order of MdLine.
constexpr std::array<std::string_view, 13> kLineNames = {
    "a blank line",  "a comment",       "a heading",        "a paragraph",   "a list",
    "a block quote", "a code block",    "a thematic break", "an HTML block", "a table",
    "front matter",  "attribute lines", "a directive"};

constexpr std::string_view kHeading = "a heading";

// Lines a tag reaches over to its heading.
bool passed_over(MdLine kind) {
  return kind == MdLine::comment || kind == MdLine::attribute;
}

std::string describe(MdLine kind, std::size_t line) {
  return fmt::format("{} (line {})", kLineNames[static_cast<std::size_t>(kind)], line);
}

// The first line at or after `from` that `stops` holds for, or `count`. Most
// tags stand right above what they land on, so a few lines are looked at one
// by one; past that a table of every line's answer is built once, so many
// tags above one long run of comments or blank lines cost one pass over it.
template <class Stops>
class NextLine {
 public:
  NextLine(std::size_t count, Stops stops) : count_(count), stops_(stops) {}

  std::size_t operator()(std::size_t from) {
    if (table_.empty()) {
      constexpr std::size_t kLooked = 64;
      for (std::size_t l = from; l < count_ && l - from < kLooked; ++l) {
        if (stops_(l)) return l;
      }
      if (from + kLooked >= count_) return count_;
      table_.assign(count_ + 1, count_);
      for (std::size_t l = count_; l-- > 0;) table_[l] = stops_(l) ? l : table_[l + 1];
    }
    return table_[std::min(from, count_)];
  }

 private:
  std::size_t count_;
  Stops stops_;
  std::vector<std::size_t> table_;  // empty until a walk runs long
};

// The placement rule of every documentation language: a doc tag is in place
// in a comment that opens or ends on a heading line, or directly above a
// heading with only comments and attribute lines between, or where
// `in_own_section` (given the tag's index; none for a language without the
// rule) says it stands in its requirement's own section, which is asked only
// of a tag that no other rule puts in place; code-stage tags never belong in
// a document. `lines` are the text's line kinds.
std::vector<Verdict> judge_document(
    const GrammarInput& input, const std::vector<MdLine>& lines, const DocumentRules& rules,
    const std::function<bool(std::size_t)>& in_own_section = nullptr) {
  std::vector<Verdict> verdicts(input.tags.size());
  if (input.tags.empty()) return verdicts;
  const std::size_t count = lines.size();
  // The first line at or after a line that the tag does not reach over
  // (comments, attribute lines, and blank lines where they pass), and the
  // first that is no comment, attribute line or blank (count when none).
  const auto uncommented = [&](std::size_t l) {
    return !passed_over(lines[l]) && !(lines[l] == MdLine::blank && rules.blank_lines_pass);
  };
  const auto content = [&](std::size_t l) {
    return !passed_over(lines[l]) && lines[l] != MdLine::blank;
  };
  NextLine next_uncommented(count, uncommented);
  NextLine next_content(count, content);
  for (std::size_t t = 0; t < input.tags.size(); ++t) {
    const FoundTag& found = input.tags[t];
    const std::optional<Stage> stage = parse_stage(found.tag.stage);
    if (!stage) continue;
    if (is_code_stage(*stage)) {
      verdicts[t] =
          misplaced_verdict(grammar::code_stage_in_document_message(*stage, rules.document));
      continue;
    }
    // A comment that opens on a heading line belongs to the heading, even
    // when it spills onto the next lines; any other stands where it ends.
    const Span& span = input.spans[found.span];
    const std::size_t first = input.lines.line_of(span.begin) - 1;
    if (first < count && lines[first] == MdLine::heading) continue;
    const std::size_t last =
        input.lines.line_of(span.end > span.begin ? span.end - 1 : span.begin) - 1;
    if (last < count && lines[last] == MdLine::heading) continue;
    std::string message;
    if (last < count && !passed_over(lines[last])) {
      message = fmt::format("doc tag stands in {}; doc tags belong directly above a heading",
                            describe(lines[last], last + 1));
    } else {
      const std::size_t next = last + 1 < count ? next_uncommented(last + 1) : count;
      if (next == count) {
        message = grammar::nothing_follows_message(*stage, kHeading);
      } else if (lines[next] == MdLine::blank) {
        const std::size_t after = next_content(next);
        message = grammar::blank_line_message(
            *stage, next + 1, after == count ? "" : describe(lines[after], after + 1));
      } else if (lines[next] != MdLine::heading) {
        message =
            grammar::not_above_message(*stage, false, describe(lines[next], next + 1), kHeading);
      }
    }
    if (message.empty() || (in_own_section && in_own_section(t))) continue;
    verdicts[t] = misplaced_verdict(std::move(message));
  }
  return verdicts;
}

// For each tag, whether it stands in the section of the heading that
// declares its requirement ("## [REQ-X] Login"): from that heading to the next
// of the same or a higher level, deeper headings and their sections included.
std::vector<bool> in_own_section(const GrammarInput& input, const MarkdownBlocks& blocks) {
  std::vector<bool> out(input.tags.size(), false);
  const std::vector<MarkdownHeading> headings = read_markdown_headings(input.text, blocks);
  // The sections open at a line, outermost first, their levels rising; tags
  // come in text order, so one walk over the headings serves them all.
  struct Section {
    int level;
    std::string_view id;  // empty for a heading that declares nothing
  };
  std::vector<Section> open;
  std::size_t next = 0;
  for (std::size_t t = 0; t < input.tags.size(); ++t) {
    const Tag& tag = input.tags[t].tag;
    for (; next < headings.size() && headings[next].line <= tag.line; ++next) {
      const MarkdownHeading& heading = headings[next];
      while (!open.empty() && open.back().level >= heading.level) open.pop_back();
      const std::optional<BracketedId> declared = bracketed_id(heading.text);
      open.push_back({heading.level, declared ? declared->id : std::string_view()});
    }
    out[t] = std::any_of(open.begin(), open.end(), [&](const Section& section) {
      return !section.id.empty() && section.id == tag.requirement_id;
    });
  }
  return out;
}

std::vector<Verdict> judge_markdown(const GrammarInput& input) {
  if (input.tags.empty()) return {};
  std::optional<MarkdownBlocks> read;
  const MarkdownBlocks& blocks =
      input.blocks != nullptr ? *input.blocks : read.emplace(read_markdown_blocks(input.text));
  // Headings are read only once a doc tag is found out of place otherwise.
  std::optional<std::vector<bool>> own;
  const auto stands_in_own_section = [&](std::size_t tag) {
    if (!own) own = in_own_section(input, blocks);
    return (*own)[tag];
  };
  return judge_document(input, blocks.lines, DocumentRules{.document = "a Markdown document"},
                        stands_in_own_section);
}

std::vector<Verdict> judge_rst(const GrammarInput& input) {
  if (input.tags.empty()) return {};
  std::optional<MarkdownBlocks> read;
  const MarkdownBlocks& blocks =
      input.blocks != nullptr ? *input.blocks : read.emplace(read_rst_blocks(input.text));
  return judge_document(
      input, blocks.lines,
      DocumentRules{.document = "a reStructuredText document", .blank_lines_pass = true});
}

std::vector<Verdict> judge_asciidoc(const GrammarInput& input) {
  if (input.tags.empty()) return {};
  std::optional<MarkdownBlocks> read;
  const MarkdownBlocks& blocks =
      input.blocks != nullptr ? *input.blocks : read.emplace(read_asciidoc_blocks(input.text));
  return judge_document(input, blocks.lines, DocumentRules{.document = "an AsciiDoc document"});
}

// Each document language has a reader of its own (".asc" is left to armoured
// PGP files, ".rest" to HTTP request files).
constexpr std::array<std::string_view, 3> kMarkdownExt = {".md", ".markdown", ".mdx"};
constexpr std::array<std::string_view, 1> kRstExt = {".rst"};
constexpr std::array<std::string_view, 2> kAsciiDocExt = {".adoc", ".asciidoc"};

// A document language's row: extensions in any case, as the tools that read
// documents take them, and no tests.
constexpr Language document_row(std::string_view name, std::span<const std::string_view> extensions,
                                Reader reader, MarkdownBlocks (*blocks)(std::string_view),
                                Grammar grammar, std::string_view comments) {
  return {.name = name,
          .extensions = extensions,
          .reader = reader,
          .grammar = grammar,
          .blocks = blocks,
          .any_case = true,
          .comments = comments,
          .tests = "none: a document holds doc tags only"};
}

}  // namespace

constexpr Language kMarkdownLanguage = document_row(
    "Markdown", kMarkdownExt, read_markdown, read_markdown_blocks, judge_markdown, "<!-- -->");

constexpr Language kRstLanguage = document_row(
    "reStructuredText", kRstExt, read_rst, read_rst_blocks, judge_rst,
    ".. that opens no directive, target, footnote or citation, with its indented lines");

constexpr Language kAsciiDocLanguage =
    document_row("AsciiDoc", kAsciiDocExt, read_asciidoc, read_asciidoc_blocks, judge_asciidoc,
                 "// at the start of a line, //// ... //// around a block");

}  // namespace vouchline
