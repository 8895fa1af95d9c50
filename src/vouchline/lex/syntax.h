#pragma once

// The pieces a language row is made of, and what its readers and grammars
// exchange: spans of comments and literals, the tags found in them, and a line
// index over the text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vouchline/core/model.h"

namespace vouchline {

// A block comment delimiter pair, e.g. "/*" "*/"; `nests` when an inner
// opener needs its own closer (Rust, TLA+, Swift, Kotlin).
struct BlockComment {
  std::string_view open = {};
  std::string_view close = {};
  bool nests = false;
};

// Literals whose opener needs more than a fixed delimiter.
enum class QuoteKind : std::uint8_t {
  plain,             // `open` ... `close`
  rust_raw,          // r"…", r#"…"#, br##"…"##, cr"…" (open/close unused)
  rust_char,         // 'x', '\n', '\u{..}' are literals; 'a, 'static, 'outer: are not
  cpp_raw,           // R"delim(…)delim" with an optional u8/u/U/L prefix
  template_literal,  // `…${ code }…`, "…$( code )…", $"…{ code }…": the code is lexed as code
  heredoc,           // shell <<WORD, <<-WORD, <<'WORD': the lines up to WORD are text
  js_regex,          // /…/flags where an expression may start; one line at most
  // #"…"#, ##"…"##, #"""…"""#: only the quote and as many '#' close it;
  // \#( code ) with as many '#' is code.
  swift_raw,
  ruby_percent,  // %q(…), %w[…], %r{…}, %(…) where an operand may start; brackets nest
  // """…""" with three or more quotes, closed by as many; no escapes; after
  // n '$', a run of n braces opens code: $$"""{{ code }}""".
  csharp_raw,
  // <Tag a="…" b={ code }>text{ code }<Child/></Tag> where an operand may
  // start: text and attribute strings are literals, {…} is code.
  jsx,
};

// One kind of string or character literal the comment finder must skip.
struct Quote {
  std::string_view open = {};
  std::string_view close = {};
  char escape = '\\';       // 0 when the literal has no escapes
  bool multiline = true;    // false: an unescaped line end closes it
  bool word_start = false;  // opens only at the start of a word (YAML)
  // Does not open right after a word character (C++ digit separators
  // 1'000), unless that word is one of `prefixes` (L'x', u8'x', b'x').
  bool not_after_word = false;
  // Opens only right after one of `prefixes`, or after any word when there
  // are none: Python's f"…" and t"…", Scala's s"…" and every interpolator.
  bool needs_prefix = false;
  std::span<const std::string_view> prefixes = {};
  QuoteKind kind = QuoteKind::plain;
  // A doubled closer stands for itself and leaves the literal open:
  // @"a""b" (C#), 'it''s' (SQL, YAML).
  bool doubled = false;
  // Here-documents as Ruby writes them: <<~WORD and <<-WORD end at a
  // delimiter line indented with any blanks; no blank after "<<" ("x << y"
  // appends), and an unquoted WORD starts with a capital ("a<<b" appends).
  bool ruby_heredoc = false;
  // template_literal: what hands over to code up to its matching bracket.
  std::string_view code = "${";
  // template_literal: the first byte of `code` written twice stands for
  // itself ("{{" in C# and Python, "$$" in Scala).
  bool code_doubled = false;
  // template_literal: a byte that, outside brackets in the code, ends the
  // code and starts a format specifier, text up to the closing brace that may hold
  // holes of its own (':' in C# and Python: f"{x:>{width}}"). Brackets of
  // every kind then nest in the code, so a[1:2] and {k: v} stay code.
  char format_char = 0;
};

// How a language writes comments and literals. Rows list block comments,
// line comments and quotes in priority order: the first opener that matches
// at a position wins.
struct Syntax {
  std::span<const BlockComment> block_comments = {};
  std::span<const std::string_view> line_comments = {};
  // Line comments open only at the start of a word: "#" in shell is not a
  // comment in `$#` or `${#x}`. A word starts after whitespace, at the start
  // of the text, or after one of `word_breaks`.
  bool line_comment_at_word_start = false;
  std::string_view word_breaks = {};
  // A backslash at the end of a line carries a line comment on to the next
  // line, as C and C++ splice such lines before reading comments.
  bool line_comment_splices = false;
  // A backslash in code escapes the next byte: \" and \# in shell open nothing.
  bool code_escapes = false;
  std::span<const Quote> quotes = {};
  // A string standing alone as the first statement of the file or of a def
  // or class body documents it, as Python reads it (PEP 257): its span is a
  // docstring. Not with a prefix other than r or u (an f-string or bytes).
  bool docstrings = false;
};

// A docstring is a literal that documents code: code to the grammars, but
// tags are found in it as in a comment.
enum class SpanKind : std::uint8_t { line_comment, block_comment, literal, docstring };

// A comment or literal as byte offsets [begin, end) into the text; a comment
// span includes its delimiters. Code is what lies between spans.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  SpanKind kind = SpanKind::line_comment;

  bool is_comment() const {
    return kind == SpanKind::line_comment || kind == SpanKind::block_comment;
  }
  // Tags are found in comments and docstrings.
  bool holds_tags() const { return kind != SpanKind::literal; }
};

// A tag with where it was found: its byte offset and the comment span holding it.
struct FoundTag {
  Tag tag;
  std::size_t offset = 0;
  std::size_t span = 0;  // index into the spans the tag was found in
};

// The first position from i on that holds `a`, `b` or `c` (repeat a byte for
// fewer), or the text's size. Looks at 16 positions at a time where it can.
std::size_t find_byte_of(std::string_view text, std::size_t i, char a, char b, char c);

// The number of "\n" in `text`.
std::size_t count_line_breaks(std::string_view text);

// Line starts of a text, so offsets turn into lines (from 1) in log time.
// The text is indexed only as far as it is asked about, so a file whose last
// tag stands early costs little. The text must outlive the index.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) : text_(text) {}
  std::size_t line_of(std::size_t offset) const;
  std::size_t line_start(std::size_t line) const;  // line within 1..line_count()
  std::size_t line_count() const;

 private:
  // Indexes the line breaks before `offset` (at least), a block at a time.
  void index_to(std::size_t offset) const;

  std::string_view text_;
  mutable std::vector<std::size_t> starts_{0};
  mutable std::size_t indexed_ = 0;  // every break before this offset is in starts_
};

struct MarkdownBlocks;

// What a placement grammar is given for one file. Tags are in text order.
struct GrammarInput {
  std::string_view text;
  std::span<const Span> spans;
  std::span<const FoundTag> tags;
  const LineIndex& lines;
  PlacementRules rules;
  // A document row's blocks, read with its comments; null: the grammar reads
  // them itself.
  const MarkdownBlocks* blocks = nullptr;
};

// Finds the comments and literals of a text; a row without its own reader
// uses the table-driven lexer.
using Reader = std::vector<Span> (*)(const Syntax& syntax, std::string_view text);
// One verdict per tag, in the same order.
using Grammar = std::vector<Verdict> (*)(const GrammarInput& input);

}  // namespace vouchline
