#pragma once

// The placement judgement shared by the languages whose tags land on the next
// item: a language row supplies only how its comments read (plain, doc, file
// doc), which code before an item is a prefix (attributes, decorators,
// directives, modifiers), what item a piece of code opens, and the words of
// its messages (a Wording). Walking from a tag to its item over comments and
// prefixes, the blank line that ends a tag's reach, the file's comment banner
// and tags trailing code are written once, here; the verdict and its message
// come from the verdict module (verdict.h), which Rust's judge shares.
//
// Adding a language: a file grammars/<language>_grammar.cc that fills a
// LanguageRules (its Wording: what a test is called, why a function is none,
// where doc tags belong), calls judge_items() and defines the language's row
// (files, comments, literals, `.grammar`), declared in grammars.h; one line
// naming the row in the registry, scan/languages.cc; a table of cases beside
// it (grammars/<language>_grammar_test.cc, with tests/support/placement_cases.h,
// a trailing tag's message among them), its hostile inputs in stress_test.cc, a
// micro-benchmark in bench/scan_bench.cc, seeds in fuzz/corpus/item_grammars
// (the item_grammars fuzz target runs every row judged here), and its table in
// the README. A new kind of item or a new fact that changes a verdict belongs
// in verdict.h.

#include <algorithm>
#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vouchline/grammars/verdict.h"
#include "vouchline/lex/syntax.h"

namespace vouchline::grammar {

// True when `w` is one of `names`.
template <std::size_t N>
bool one_of(std::string_view w, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), w) != names.end();
}

// True when `s` starts with `p`.
inline bool starts(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// The first `needle` in `text` from `from` on, or npos. Looks for two of the
// needle's bytes at once, 16 positions at a time where the machine allows,
// so a needle that opens with a common byte (" as ", a quote, "s") does not
// stop at every such byte as a search for its first byte would.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0);

// No index: a token or position not found.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// An item a language's reader found, its line left for judge_items to fill.
inline Item item(ItemKind kind, std::string label, std::string_view noun = {}) {
  return Item{kind, std::move(label), 0, noun};
}

// A /** */ doc comment: not the empty "/**/" nor a rule of stars "/***".
inline bool is_star_doc(std::string_view comment) {
  return starts(comment, "/**") && !starts(comment, "/**/") && !starts(comment, "/***");
}
// A /// doc comment, not a rule of slashes "////".
inline bool is_slash_doc(std::string_view comment) {
  return starts(comment, "///") && !starts(comment, "////");
}

// The comment kinds of the languages whose doc comments are /** */ alone, and
// of those that also take ///.
CommentKind star_doc_kind(std::string_view comment);
CommentKind slash_or_star_doc_kind(std::string_view comment);

enum class TokKind : std::uint8_t { word, punct, literal };

// A piece of code: a word, one punctuation byte, or a whole literal.
struct Token {
  std::size_t begin = 0;
  std::size_t end = 0;
  TokKind kind = TokKind::word;
  bool line_break_before = false;  // a line ends between the previous token and this one
};

constexpr std::size_t kNoBracket = static_cast<std::size_t>(-1);

// The bracket group a position stands in, and the code that opens it: what
// tells a field from a statement, an enum member from a call.
struct Enclosure {
  std::size_t open = kNoBracket;  // the opener's offset; kNoBracket at the top level
  char bracket = 0;               // '(', '[' or '{'; 0 at the top level
  std::vector<Token> head;        // tokens before the opener (Code::tokens_before)
};

// The text with its spans, for a language's readers: tokens of the code from
// any offset, and brackets followed without reading comments or literals.
class Code {
 public:
  // With `directive_lines`, a line whose code opens with "#" (a C
  // preprocessor line, with its continuations) holds no brackets that count:
  // `#define BEGIN namespace x {` opens nothing.
  Code(std::string_view text, std::span<const Span> spans, bool directive_lines = false)
      : text_(text), spans_(spans), directive_lines_(directive_lines) {}

  std::string_view text() const { return text_; }
  std::string_view of(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }
  // Up to `count` tokens of code from `at`, comments left out (each comment
  // still counts against `count`); `complete` tells whether they run to the
  // end of the text.
  std::vector<Token> tokens(std::size_t at, std::size_t count, bool* complete = nullptr) const;
  // Past the bracket group opening at `at` (any of "([{" with its closer,
  // nested groups of all three kinds inside), or `limit` when it does not
  // close before. Literals and comments are passed over whole.
  std::size_t skip_group(std::size_t at, std::size_t limit) const;
  // The end of the line holding `at` (its "\n", or `limit`), passing over
  // spans; with `continued`, a backslash before the line end continues it;
  // with `brackets`, a line break inside a bracket group does not end it.
  std::size_t line_end(std::size_t at, std::size_t limit, bool continued, bool brackets) const;
  // The index of the first span that ends after `at`.
  std::size_t span_after(std::size_t at) const;
  // Whether `at` lies inside a comment or literal.
  bool in_span(std::size_t at) const {
    const std::size_t j = span_after(at);
    return j < spans_.size() && spans_[j].begin <= at;
  }

  // The bracket group open at `at` (the innermost; brackets of all three
  // kinds count, an unmatched closer is passed over) with up to
  // `head_tokens` tokens before its opener. Answered from an index of the
  // file's brackets, built in one pass on first use and extended as later
  // positions are asked about, so each question costs log time.
  Enclosure enclosure(std::size_t at, std::size_t head_tokens) const;
  // Up to `count` tokens of code ending at or before `end`, read backwards
  // and returned in text order; comments are left out (each counts against
  // `count`). A bracket group closed before `end` is passed over whole: its
  // opener and closer stand side by side in the result.
  std::vector<Token> tokens_before(std::size_t end, std::size_t count) const;

  // A fact about the whole file that a language reads once, on first use:
  // the first call for a type T runs `build`, later ones return its result.
  template <class T>
  const T& memo(T (*build)(const Code&)) const {
    for (const std::any& fact : facts_) {
      if (const T* known = std::any_cast<T>(&fact)) return *known;
    }
    return *std::any_cast<T>(&facts_.emplace_back(build(*this)));
  }

 private:
  // A bracket at `at`, and 1 + the index of the innermost bracket open just
  // after it (0: none). Offsets fit 32 bits: files are at most 256 MiB.
  struct Mark {
    std::uint32_t at = 0;
    std::uint32_t inner = 0;
  };
  // Indexes the brackets before `offset` (at least).
  void index_to(std::size_t offset) const;
  // The index of the last mark before `at`, or kNoBracket.
  std::size_t mark_before(std::size_t at) const;
  // The opener of the closer of code at `at`, or kNoBracket when it closes
  // nothing. Code not yet indexed is looked back over first, a few KiB at
  // most, so a question near the end of a file need not index all of it.
  std::size_t opener_of(std::size_t at) const;

  std::string_view text_;
  std::span<const Span> spans_;
  bool directive_lines_ = false;
  mutable std::vector<Mark> marks_;
  mutable std::vector<std::uint32_t> open_;  // marks of the brackets open at indexed_
  mutable std::size_t indexed_ = 0;          // every bracket before this offset is marked
  mutable bool line_open_ = true;            // no code yet on the line at indexed_
  mutable std::list<std::any> facts_;        // memo()'s, each staying where it was put
};

// A token's text as a message shows it: its first line, at most 40 bytes
// (never cut inside a UTF-8 sequence), "…" marking a cut.
std::string shown_token(std::string_view token);

// Words and punctuation from a token list joined with the source's spacing
// collapsed to single spaces; at most `count` tokens, stopping before a line
// break or any punctuation in `stops`. A cut never falls inside a token: a
// word over 40 bytes ends its label with "…"; where `count` cuts the code
// short, trailing punctuation other than a closer is dropped, and "…" marks
// the cut when that dropped anything or left a bracket open (`t.Run(tt…`,
// `items map[string]…`). A label that ends at a whole name (`func helper`,
// `type Server`), a stop or a line break stays as it is.
std::string joined(const Code& code, std::span<const Token> tokens, std::size_t from,
                   std::size_t count, std::string_view stops);

// Where the clause that opens an enclosure names one of `keywords` (`enum`
// in `public enum Level implements Coded {`, `struct` in `type S struct {`):
// the index in `e.head` of the last such word, read back to the clause's
// start (";", "{", "}", "=" or a body passed over whole), or kNoBracket.
std::size_t opening_keyword(const Code& code, const Enclosure& e,
                            std::span<const std::string_view> keywords);

// What one language supplies.
struct LanguageRules {
  // Prefixes may make an item a test (annotations), also those standing
  // above the tag: the lines of prefixes directly above a tag are read too.
  // A prefix that marks a test makes a function a test and a type a test
  // suite (`@Suite struct`), which takes unit and int tags as a test does.
  bool marks_tests = false;
  CommentKind (*comment_kind)(std::string_view comment) = nullptr;
  // Past the prefix of an item standing at `at` (an attribute, a decorator,
  // a directive, a modifier), never past `limit`; `at` when none stands there.
  // Sets `test` when the prefix makes the item a test (a test annotation).
  std::size_t (*skip_prefix)(const Code& code, std::size_t at, std::size_t limit,
                             bool& test) = nullptr;
  // The item the code at `at` opens, its line left for the caller to fill.
  Item (*read_item)(const Code& code, std::size_t at) = nullptr;
  // The words of its messages: what a test is, where doc tags belong.
  Wording wording;
  // The test whose item's code begins at `at`, named as its runner reports
  // it; nothing where the language names no tests or cannot name this one
  // for certain. Asked only for the test under an in-place unit or int tag.
  std::optional<TestName> (*name_test)(const Code& code, std::size_t at) = nullptr;
  // Preprocessor lines hold no brackets that count (Code's directive_lines).
  bool directive_lines = false;
};

// One verdict per tag, in order: each tag reaches down over comments and
// prefixes to the next item, a blank line ends its reach; a tag trailing code
// is judged against the item its line opens, and said to trail it when it
// lands on its own line. Linear in the text.
std::vector<Verdict> judge_items(const GrammarInput& input, const LanguageRules& rules);

}  // namespace vouchline::grammar
