#include "vouchline/lex/lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vouchline {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Openers and closers are a few bytes long: a plain loop beats a call to memcmp.
bool starts_at(std::string_view text, std::size_t i, std::string_view what) {
  if (what.empty() || text.size() - i < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k) {
    if (text[i + k] != what[k]) return false;
  }
  return true;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

class Lexer {
  // A hole of a literal whose code is being read, with what the literal's
  // text needs when the hole closes.
  struct Template {
    const Quote* quote = nullptr;
    std::size_t depth = 0;  // brackets opened in its code and not yet closed
    char open = '{';        // the hole's brackets
    char close = '}';
    std::size_t hashes = 0;  // swift_raw: the '#' of its delimiter; csharp_raw: its '$'
    std::size_t quotes = 0;  // csharp_raw: the quotes of its delimiter
    bool triple = false;     // swift_raw: the multi-line form
    bool in_format = false;  // the hole stands in a format specifier, which goes on after it
  };

 public:
  Lexer(const Syntax& syntax, std::string_view text) : s_(syntax), t_(text), n_(text.size()) {
    // Room for a span every 32 bytes, more than most code holds, so the list
    // seldom moves as it grows; room never written costs no memory.
    spans_.reserve(n_ / 32 + 8);
    for (const BlockComment& b : s_.block_comments) mark(b.open);
    for (std::string_view l : s_.line_comments) mark(l);
    if (s_.code_escapes) interesting_['\\'] = true;
    for (const Quote& q : s_.quotes) {
      switch (q.kind) {
        case QuoteKind::plain:
          mark(q.open);
          break;
        case QuoteKind::rust_raw:
          interesting_['"'] = true;
          break;
        case QuoteKind::csharp_raw:
          interesting_['"'] = interesting_['$'] = interesting_['{'] = interesting_['}'] = true;
          break;
        case QuoteKind::rust_char:
          interesting_['\''] = true;
          break;
        case QuoteKind::cpp_raw:
          interesting_['R'] = true;
          break;
        case QuoteKind::template_literal:
          mark(q.open);
          interesting_[static_cast<unsigned char>(q.code.back())] = true;
          interesting_[static_cast<unsigned char>(closing(q.code.back()))] = true;
          if (q.format_char != 0) {
            for (char c : std::string_view("()[]{}"))
              format_interesting_[static_cast<unsigned char>(c)] = true;
            format_interesting_[static_cast<unsigned char>(q.format_char)] = true;
          }
          break;
        case QuoteKind::heredoc:
          interesting_['<'] = interesting_['\n'] = true;
          break;
        case QuoteKind::js_regex:
          interesting_['/'] = true;
          break;
        case QuoteKind::swift_raw:
          interesting_['#'] = interesting_['('] = interesting_[')'] = true;
          break;
        case QuoteKind::ruby_percent:
          interesting_['%'] = true;
          break;
        case QuoteKind::jsx:
          interesting_['<'] = interesting_['{'] = interesting_['}'] = true;
          break;
      }
    }
    for (std::size_t c = 0; c < interesting_.size(); ++c) {
      format_interesting_[c] = format_interesting_[c] || interesting_[c];
    }
  }

  std::vector<Span> run() {
    code(0, false);
    return std::move(spans_);
  }

 private:
  // Reads code from i to the end of the text, or with `to_brace` up to the
  // '}' that closes it (a JSX hole's), whose position it returns (kNone when
  // none comes).
  std::size_t code(std::size_t i, bool to_brace) {
    const std::size_t outer = templates_.size();  // holes opened around this code
    std::size_t braces = 0;
    while (i < n_) {
      const auto c = static_cast<unsigned char>(t_[i]);
      if (!(format_hole() ? format_interesting_ : interesting_)[c]) {
        i = next_interesting(i + 1);
        continue;
      }
      if (templates_.size() > outer && in_hole(templates_.back(), c)) {
        i = bracket(i);
        continue;
      }
      if (to_brace && (c == '{' || c == '}')) {
        if (c == '}' && braces == 0) return i;
        braces += c == '{' ? 1 : -1;
        ++i;
        continue;
      }
      if (c == '\n') {
        i = heredoc_bodies(i + 1);
        continue;
      }
      if (c == '\\' && s_.code_escapes) {
        i = std::min(i + 2, n_);
        continue;
      }
      if (const std::size_t end = comment_or_literal(i); end != kNone) {
        i = end;
        continue;
      }
      ++i;
    }
    return to_brace ? kNone : n_;
  }

  void mark(std::string_view opener) {
    if (!opener.empty()) interesting_[static_cast<unsigned char>(opener[0])] = true;
  }

  // True in the code of a hole whose literal has a format specifier.
  bool format_hole() const {
    return !templates_.empty() && templates_.back().quote->format_char != 0;
  }

  // The first position from i on whose byte may open something. With few
  // such bytes, 16 positions are tested at a time.
  std::size_t next_interesting(std::size_t i) {
    if (format_hole()) {
      // In the code of a hole with a format specifier every bracket counts; holes
      // are short, so a plain loop does.
      while (i < n_ && !format_interesting_[static_cast<unsigned char>(t_[i])]) ++i;
      return i;
    }
#if defined(__SSE2__)
    if (!vectors_made_) {
      vectors_made_ = true;
      for (std::size_t c = 0; c < interesting_.size(); ++c) {
        if (!interesting_[c]) continue;
        if (wanted_count_ == std::size(wanted_)) {
          wanted_count_ = 0;  // too many to test at once
          break;
        }
        wanted_[wanted_count_++] = _mm_set1_epi8(static_cast<char>(c));
      }
    }
    if (wanted_count_ > 0) {
      const char* s = t_.data();
      for (; i + 16 <= n_; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i hits = _mm_cmpeq_epi8(block, wanted_[0]);
        for (std::size_t k = 1; k < wanted_count_; ++k) {
          hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted_[k]));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
#endif
    while (i < n_ && !interesting_[static_cast<unsigned char>(t_[i])]) ++i;
    return i;
  }

  bool at_word_start(std::size_t i) const {
    if (i == 0) return true;
    const char prev = t_[i - 1];
    return is_space(prev) || s_.word_breaks.find(prev) != std::string_view::npos;
  }

  // True when position i follows a word that is not one of `prefixes`.
  bool after_foreign_word(std::size_t i, std::span<const std::string_view> prefixes) const {
    if (i == 0 || !is_word_char(t_[i - 1])) return false;
    std::size_t k = i;
    while (k > 0 && is_word_char(t_[k - 1]) && i - k <= 2) --k;
    if (k > 0 && is_word_char(t_[k - 1])) return true;
    // A word of at most three bytes, compared in place: a library comparison
    // per prefix costs more than the bytes it compares.
    const std::string_view word = t_.substr(k, i - k);
    return std::none_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) {
      if (p.size() != word.size()) return false;
      for (std::size_t b = 0; b < p.size(); ++b) {
        if (p[b] != word[b]) return false;
      }
      return true;
    });
  }

  // True when position i follows one of `prefixes` (any word when there are
  // none) that is a whole word.
  bool after_prefix(std::size_t i, std::span<const std::string_view> prefixes) const {
    if (i == 0 || !is_word_char(t_[i - 1])) return false;
    return prefixes.empty() || !after_foreign_word(i, prefixes);
  }

  void emit(std::size_t begin, std::size_t end, SpanKind kind) {
    spans_.push_back(Span{begin, std::min(end, n_), kind});
    resume_ = spans_.back().end;
  }

  // Tries every opener of the row at i; returns where scanning resumes, or kNone.
  std::size_t comment_or_literal(std::size_t i) {
    if (const std::size_t end = comment_at(i); end != kNone) return end;
    for (const Quote& q : s_.quotes) {
      if (q.word_start && !at_word_start(i)) continue;
      if (q.not_after_word && after_foreign_word(i, q.prefixes)) continue;
      if (q.needs_prefix && !after_prefix(i, q.prefixes)) continue;
      if (const std::size_t end = literal(q, i); end != kNone) return end;
    }
    return kNone;
  }

  // Tries the comment openers of the row at i; returns the comment's end, or kNone.
  std::size_t comment_at(std::size_t i) {
    for (const BlockComment& b : s_.block_comments) {
      if (starts_at(t_, i, b.open)) {
        const std::size_t end = block_end(b, i + b.open.size());
        emit(i, end, SpanKind::block_comment);
        return end;
      }
    }
    for (std::string_view l : s_.line_comments) {
      if (starts_at(t_, i, l) && (!s_.line_comment_at_word_start || at_word_start(i))) {
        std::size_t nl = t_.find('\n', i + l.size());
        while (s_.line_comment_splices && nl != kNone && spliced(nl)) nl = t_.find('\n', nl + 1);
        const std::size_t end = nl == kNone ? n_ : nl;
        emit(i, end, SpanKind::line_comment);
        return end;
      }
    }
    return kNone;
  }

  // True when the line end at nl follows a backslash (a "\r" between them too).
  bool spliced(std::size_t nl) const {
    std::size_t k = nl;
    if (k > 0 && t_[k - 1] == '\r') --k;
    return k > 0 && t_[k - 1] == '\\';
  }

  std::size_t block_end(const BlockComment& b, std::size_t i) const {
    std::size_t depth = 1;
    const char close = b.close[0];
    const char open = b.nests ? b.open[0] : close;
    while (i < n_) {
      i = find_byte_of(t_, i, close, open, open);
      if (i >= n_) break;
      if (starts_at(t_, i, b.close)) {
        i += b.close.size();
        if (--depth == 0) return i;
      } else if (b.nests && starts_at(t_, i, b.open)) {
        i += b.open.size();
        ++depth;
      } else {
        ++i;
      }
    }
    return n_;
  }

  // Scans a literal of rule q opening at i; kNone when q does not open there.
  std::size_t literal(const Quote& q, std::size_t i) {
    switch (q.kind) {
      case QuoteKind::plain:
        if (!starts_at(t_, i, q.open)) return kNone;
        return emit_literal(i, plain_end(q, i + q.open.size()));
      case QuoteKind::rust_raw:
        return rust_raw(i);
      case QuoteKind::rust_char:
        return rust_char(i);
      case QuoteKind::cpp_raw:
        return cpp_raw(i);
      case QuoteKind::template_literal:
        if (!starts_at(t_, i, q.open)) return kNone;
        return template_body(q, i, i + q.open.size());
      case QuoteKind::heredoc:
        return heredoc_opener(q, i);
      case QuoteKind::js_regex:
        return js_regex(q, i);
      case QuoteKind::swift_raw:
        return swift_raw(q, i);
      case QuoteKind::ruby_percent:
        return ruby_percent(i);
      case QuoteKind::csharp_raw:
        return csharp_raw(q, i);
      case QuoteKind::jsx:
        return jsx(i);
    }
    return kNone;
  }

  // A "<" where an operand may start, followed by a name or ">", opens a JSX
  // element when a whole one follows (TypeScript's <T>(x) => x, <T,>() and
  // <Type>value do not make one: their "text" holds a ">" or a "}", which
  // JSX text may not). Otherwise what was read is dropped and "<" is an
  // operator. Dropped reading is bounded by a few times the text's length,
  // after which "<" is always an operator.
  std::size_t jsx(std::size_t i) {
    // "<<" shifts.
    if (t_[i] != '<' || i + 1 >= n_ || (i > 0 && t_[i - 1] == '<') || jsx_spent_ > 4 * n_ + 4096) {
      return kNone;
    }
    const char next = t_[i + 1];
    const bool letter = (next | 0x20) >= 'a' && (next | 0x20) <= 'z';
    if (!(letter || next == '>' || next == '_' || next == '$') || !operand_expected(i)) {
      return kNone;
    }
    const std::size_t spans = spans_.size();
    const std::size_t holes = templates_.size();
    const std::size_t resume = resume_;
    jsx_reach_ = i;
    const std::size_t end = jsx_element(i);
    if (end != kNone) return end;
    jsx_spent_ += jsx_reach_ - i + 1;
    spans_.resize(spans);
    templates_.resize(holes);
    resume_ = resume;
    return kNone;
  }

  // The end of the JSX element whose "<" stands at i, or kNone when none
  // stands there. Its text and attribute strings are literals, the code in
  // its {…} is code, nested elements are read in turn.
  std::size_t jsx_element(std::size_t i) {
    // Elements nest in elements and in the code of their holes; past this
    // depth none is tried, so hostile nesting cannot exhaust the stack.
    constexpr std::size_t kDeepest = 64;
    if (jsx_depth_ >= kDeepest) return kNone;
    ++jsx_depth_;
    const std::size_t end = jsx_element_at(i);
    --jsx_depth_;
    return end;
  }

  std::size_t jsx_element_at(std::size_t i) {
    std::size_t j = i + 1;
    const std::size_t name_begin = j;
    while (j < n_ &&
           (is_word_char(t_[j]) || t_[j] == '-' || t_[j] == '.' || t_[j] == ':' || t_[j] == '$')) {
      ++j;
    }
    const std::string_view name = t_.substr(name_begin, j - name_begin);
    // Attributes: name, name="…", name={…}, {...spread}, up to ">" or "/>".
    for (;;) {
      j = jsx_blank(j);
      if (j >= n_) return kNone;
      const char c = t_[j];
      if (c == '/' && !name.empty() && j + 1 < n_ && t_[j + 1] == '>') return j + 2;
      if (c == '>') break;
      if (name.empty()) return kNone;  // a fragment <> has no attributes
      if (c == '{') {
        j = jsx_hole(j);
        if (j == kNone) return kNone;
        continue;
      }
      const std::size_t attribute = j;
      while (j < n_ && (is_word_char(t_[j]) || t_[j] == '-' || t_[j] == ':')) ++j;
      if (j == attribute) return kNone;
      j = jsx_blank(j);
      if (j >= n_ || t_[j] != '=') continue;
      j = jsx_blank(j + 1);
      if (j >= n_) return kNone;
      if (t_[j] == '"' || t_[j] == '\'') {
        const std::size_t close = t_.find(t_[j], j + 1);  // no escapes in JSX strings
        if (close == kNone) return kNone;
        emit(j, close + 1, SpanKind::literal);
        j = close + 1;
      } else if (t_[j] == '{') {
        j = jsx_hole(j);
      } else if (t_[j] == '<') {
        j = jsx_element(j);
      } else {
        return kNone;
      }
      if (j == kNone) return kNone;
    }
    // Children: text, {…} holes and elements up to the closing tag.
    std::size_t text = ++j;
    for (;;) {
      while (j < n_ && t_[j] != '<' && t_[j] != '{' && t_[j] != '>' && t_[j] != '}') ++j;
      jsx_reach_ = std::max(jsx_reach_, j);
      if (j >= n_ || t_[j] == '>' || t_[j] == '}') return kNone;
      if (t_.substr(text, j - text).find_first_not_of(" \t\r\n") != std::string_view::npos) {
        emit(text, j, SpanKind::literal);
      }
      if (t_[j] == '{') {
        j = jsx_hole(j);
      } else if (j + 1 < n_ && t_[j + 1] == '/') {
        std::size_t k = jsx_blank(j + 2);
        if (t_.substr(k, name.size()) != name) return kNone;
        k = jsx_blank(k + name.size());
        return k < n_ && t_[k] == '>' ? k + 1 : kNone;
      } else {
        j = jsx_element(j);
      }
      if (j == kNone) return kNone;
      text = j;
    }
  }

  // Past the code of the JSX hole {…} opening at i, comments and literals
  // read as in any code; kNone when it does not close.
  std::size_t jsx_hole(std::size_t i) {
    const std::size_t close = code(i + 1, true);
    jsx_reach_ = std::max(jsx_reach_, close == kNone ? n_ : close);
    return close == kNone ? kNone : close + 1;
  }

  // Past blanks and comments inside a JSX tag.
  std::size_t jsx_blank(std::size_t j) {
    for (;;) {
      while (j < n_ && is_space(t_[j])) ++j;
      if (j >= n_ || t_[j] != '/') return j;
      const std::size_t end = comment_at(j);
      if (end == kNone) return j;
      j = end;
    }
  }

  // A "/" opens a regular expression where an operand is expected: after an
  // operator, an opening bracket, a comma or a keyword such as `return` (or
  // Ruby's `when`, `unless`), not
  // after a name, a number or a closing bracket (that "/" divides). The
  // literal ends at the first "/" outside a character class, on the same line
  // unless q is multiline (Ruby's /…/x spans lines).
  std::size_t js_regex(const Quote& q, std::size_t i) {
    if (t_[i] != '/') return kNone;
    // Ruby (whose regular expressions span lines): ?/ is a character, and a
    // "/" that starts a line starts an expression, the line end having ended
    // the one before.
    if (q.multiline && i > 0 && t_[i - 1] == '?') return kNone;
    if (!operand_expected(i) && !(q.multiline && starts_line(i))) return kNone;
    bool in_class = false;
    for (std::size_t j = i + 1; j < n_; ++j) {
      const char c = t_[j];
      if (c == '\n' && !q.multiline) return kNone;
      if (c == '\\') {
        ++j;
      } else if (c == '[') {
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        while (j + 1 < n_ && is_word_char(t_[j + 1])) ++j;  // flags
        return emit_literal(i, j + 1);
      }
    }
    return kNone;
  }

  bool starts_line(std::size_t i) const {
    std::size_t k = i;
    while (k > 0 && (t_[k - 1] == ' ' || t_[k - 1] == '\t')) --k;
    return k == 0 || t_[k - 1] == '\n';
  }

  // True where an operand may start: not after a name, a number, a closing
  // bracket or a quote, where "/" divides and "%" is a remainder.
  bool operand_expected(std::size_t i) const {
    std::size_t k = i;
    while (k > 0 && is_space(t_[k - 1])) --k;
    if (k == 0) return true;
    // Right after a comment: what the comment's text ends with says nothing.
    if (k == resume_ && !spans_.empty() && spans_.back().is_comment()) return true;
    const char prev = t_[k - 1];
    if (is_word_char(prev)) {
      std::size_t w = k;
      while (w > 0 && is_word_char(t_[w - 1])) --w;
      static constexpr std::array<std::string_view, 17> kBeforeOperand = {
          "return", "typeof", "case",   "in",  "of", "delete", "void",  "yield", "when",
          "if",     "elsif",  "unless", "and", "or", "not",    "while", "until"};
      const std::string_view word = t_.substr(w, k - w);
      return std::find(kBeforeOperand.begin(), kBeforeOperand.end(), word) != kBeforeOperand.end();
    }
    return !(prev == ')' || prev == ']' || prev == '}' || prev == '"' || prev == '\'' ||
             prev == '`' || prev == '.');
  }

  // Ruby's %q(…), %w[…], %r{…}, %(…), %|…| where an operand may start: an
  // optional letter, then a delimiter; brackets nest, a backslash escapes.
  std::size_t ruby_percent(std::size_t i) {
    if (t_[i] != '%' || !operand_expected(i)) return kNone;
    std::size_t j = i + 1;
    if (j < n_ && std::string_view("qQwWiIrsx").find(t_[j]) != std::string_view::npos) ++j;
    if (j >= n_) return kNone;
    const char open = t_[j];
    // The delimiters seen in practice; "%\\h" in a regular expression and
    // "x %= 2" open nothing.
    if (std::string_view("([{<|!/^~:").find(open) == std::string_view::npos) return kNone;
    const char close = open == '('   ? ')'
                       : open == '[' ? ']'
                       : open == '{' ? '}'
                       : open == '<' ? '>'
                                     : open;
    std::size_t depth = 0;
    for (std::size_t k = j + 1; k < n_; ++k) {
      if (t_[k] == '\\') {
        ++k;
      } else if (t_[k] == close && depth == 0) {
        return emit_literal(i, k + 1);
      } else if (t_[k] == close) {
        --depth;
      } else if (t_[k] == open) {
        ++depth;
      }
    }
    return emit_literal(i, n_);
  }

  // "<<WORD", "<<-WORD", "<<'WORD'" or "<<\"WORD\"": the body starts on the next
  // line, so only the delimiter is noted here and the rest of this line is
  // lexed as usual. "<<<" is a here-string and "<< 2" in arithmetic is a shift.
  std::size_t heredoc_opener(const Quote& q, std::size_t i) {
    if (!starts_at(t_, i, "<<") || starts_at(t_, i + 2, "<") || (i > 0 && t_[i - 1] == '<')) {
      return kNone;
    }
    if (q.ruby_heredoc && i > 0 &&
        (is_word_char(t_[i - 1]) || t_[i - 1] == ')' || t_[i - 1] == ']')) {
      return kNone;  // after an operand "<<" appends or shifts
    }
    std::size_t j = i + 2;
    const bool strip_tabs = j < n_ && (t_[j] == '-' || (q.ruby_heredoc && t_[j] == '~'));
    if (strip_tabs) ++j;
    while (!q.ruby_heredoc && j < n_ && (t_[j] == ' ' || t_[j] == '\t')) ++j;
    const char quote = j < n_ && (t_[j] == '\'' || t_[j] == '"') ? t_[j] : '\0';
    if (quote != '\0') ++j;
    const std::size_t word = j;
    // Ruby's <<~EOS.strip calls a method on the string: the word ends at ".".
    while (j < n_ && (is_word_char(t_[j]) || (!q.ruby_heredoc && (t_[j] == '-' || t_[j] == '.')))) {
      ++j;
    }
    if (j == word || (quote == '\0' && !is_word_char(t_[word])) ||
        (quote == '\0' && t_[word] >= '0' && t_[word] <= '9') ||
        (q.ruby_heredoc && quote == '\0' && !strip_tabs && !(t_[word] >= 'A' && t_[word] <= 'Z'))) {
      return kNone;
    }
    const std::string_view delimiter = t_.substr(word, j - word);
    if (quote != '\0') {
      if (j >= n_ || t_[j] != quote) return kNone;
      ++j;
    }
    heredocs_.push_back(Heredoc{delimiter, strip_tabs, q.ruby_heredoc});
    return j;
  }

  // At the start of a line: skips the bodies of the here-documents opened on
  // the line before, each up to its delimiter line. A body whose delimiter
  // never comes runs to the end of the text, as the shell reads it.
  std::size_t heredoc_bodies(std::size_t i) {
    for (const Heredoc& doc : heredocs_) {
      const std::size_t begin = i;
      while (i < n_) {
        const std::size_t nl = t_.find('\n', i);
        const std::size_t end = nl == kNone ? n_ : nl;
        std::string_view line = t_.substr(i, end - i);
        if (doc.strip_tabs) {
          line.remove_prefix(
              std::min(line.find_first_not_of(doc.any_blank ? " \t" : "\t"), line.size()));
        }
        if (doc.any_blank && line.ends_with('\r')) line.remove_suffix(1);
        i = nl == kNone ? n_ : nl + 1;
        if (line == doc.delimiter) break;
      }
      emit(begin, i, SpanKind::literal);
    }
    heredocs_.clear();
    return i;
  }

  std::size_t emit_literal(std::size_t begin, std::size_t end) {
    emit(begin, end, SpanKind::literal);
    return std::min(end, n_);
  }

  // Met at the first '#': the literal ends at a quote (three for """)
  // followed by as many '#' as opened it. The one-line form ends at its line.
  // A backslash with as many '#' and "(" opens code: #"a \#(f("x")) b"#.
  std::size_t swift_raw(const Quote& q, std::size_t i) {
    std::size_t j = i;
    while (j < n_ && t_[j] == '#') ++j;
    const std::size_t hashes = j - i;
    if (hashes == 0 || j >= n_ || t_[j] != '"' || (i > 0 && t_[i - 1] == '#')) return kNone;
    // """ opens the multi-line form only when its line ends there, as Swift
    // requires; otherwise the first quote opens a one-line literal.
    bool triple = starts_at(t_, j, "\"\"\"");
    if (triple) {
      std::size_t e = j + 3;
      while (e < n_ && (t_[e] == ' ' || t_[e] == '\t')) ++e;
      triple = e >= n_ || t_[e] == '\n' || t_[e] == '\r';
    }
    return swift_raw_body(Template{&q, 0, '(', ')', hashes, 0, triple}, i, j + (triple ? 3 : 1));
  }

  // The text of a Swift raw string from k on, up to its end or a hole.
  std::size_t swift_raw_body(const Template& form, std::size_t begin, std::size_t k) {
    const std::size_t hashes = form.hashes;
    for (; k < n_; ++k) {
      if (!form.triple && t_[k] == '\n') return emit_literal(begin, k);
      if (t_[k] == '\\' && hashes_at(k + 1) == hashes && k + 1 + hashes < n_ &&
          t_[k + 1 + hashes] == '(') {
        templates_.push_back(form);
        return emit_literal(begin, k + hashes + 2);
      }
      if (!starts_at(t_, k, form.triple ? "\"\"\"" : "\"")) continue;
      const std::size_t after = k + (form.triple ? 3 : 1);
      if (hashes_at(after) >= hashes) return emit_literal(begin, after + hashes);
    }
    return emit_literal(begin, n_);
  }

  // The number of '#' from k on.
  std::size_t hashes_at(std::size_t k) const {
    std::size_t h = k;
    while (h < n_ && t_[h] == '#') ++h;
    return h - k;
  }

  // C# 11: a run of three or more quotes opens a raw string, the first run
  // of as many closes it; a backslash is text. Met at its first '$' or quote:
  // after n '$' a run of n braces opens code (longer runs are text first).
  std::size_t csharp_raw(const Quote& q, std::size_t i) {
    std::size_t j = i;
    while (j < n_ && t_[j] == '$') ++j;
    const std::size_t dollars = j - i;
    const std::size_t open = j;
    while (j < n_ && t_[j] == '"') ++j;
    const std::size_t quotes = j - open;
    if (quotes < 3) return kNone;
    return csharp_raw_body(Template{&q, 0, '{', '}', dollars, quotes}, i, j);
  }

  // The text of a C# raw string from k on, up to its end or a hole.
  std::size_t csharp_raw_body(const Template& form, std::size_t begin, std::size_t k) {
    for (; k < n_; ++k) {
      if (t_[k] == '"') {
        std::size_t run = k;
        while (run < n_ && t_[run] == '"') ++run;
        if (run - k >= form.quotes) return emit_literal(begin, k + form.quotes);
        k = run - 1;
      } else if (t_[k] == '{' && form.hashes > 0) {
        std::size_t run = k;
        while (run < n_ && t_[run] == '{') ++run;
        if (run - k >= form.hashes) {
          templates_.push_back(form);
          return emit_literal(begin, run);
        }
        k = run - 1;
      }
    }
    return emit_literal(begin, n_);
  }

  std::size_t plain_end(const Quote& q, std::size_t i) const {
    const char close = q.close[0];
    const char escape = q.escape != 0 ? q.escape : close;
    const char newline = q.multiline ? close : '\n';
    while (i < n_) {
      i = find_byte_of(t_, i, close, escape, newline);
      if (i >= n_) break;
      const char c = t_[i];
      if (q.escape != 0 && c == q.escape) {
        i += 2;
      } else if (starts_at(t_, i, q.close)) {
        if (q.doubled && starts_at(t_, i + q.close.size(), q.close)) {
          i += 2 * q.close.size();
          continue;
        }
        return i + q.close.size();
      } else if (!q.multiline && c == '\n') {
        return i;
      } else {
        ++i;
      }
    }
    return n_;
  }

  // Met at the opening quote: the prefix (r, br or cr, then any number of
  // '#') stands before it, at the start of a word. Finding raw strings from
  // their quote keeps the letters r, b and c, so common in names, dull.
  std::size_t rust_raw(std::size_t i) {
    if (t_[i] != '"') return kNone;
    std::size_t j = i;
    std::size_t hashes = 0;
    while (j > resume_ && t_[j - 1] == '#') --j, ++hashes;
    if (j <= resume_ || t_[j - 1] != 'r') return kNone;
    --j;
    if (j > resume_ && (t_[j - 1] == 'b' || t_[j - 1] == 'c')) --j;
    if (j > 0 && is_word_char(t_[j - 1])) return kNone;
    for (std::size_t k = t_.find('"', i + 1); k != kNone; k = t_.find('"', k + 1)) {
      std::size_t h = 0;
      while (h < hashes && k + 1 + h < n_ && t_[k + 1 + h] == '#') ++h;
      if (h == hashes) return emit_literal(j, k + 1 + hashes);
    }
    return emit_literal(j, n_);
  }

  // 'x' and '\n' are characters; 'a followed by anything but a quote is a
  // lifetime or a label and stays code.
  std::size_t rust_char(std::size_t i) {
    if (t_[i] != '\'' || i + 1 >= n_) return kNone;
    if (t_[i + 1] == '\\') {
      std::size_t j = i + 3;  // past the escaped character
      while (j < n_ && t_[j] != '\'' && t_[j] != '\n') ++j;
      return emit_literal(i, j < n_ && t_[j] == '\'' ? j + 1 : j);
    }
    const std::size_t close = i + 1 + utf8_length(static_cast<unsigned char>(t_[i + 1]));
    if (t_[i + 1] == '\n' || close >= n_ || t_[close] != '\'') return kNone;
    return emit_literal(i, close + 1);
  }

  std::size_t cpp_raw(std::size_t i) {
    if (t_[i] != 'R' || i + 1 >= n_ || t_[i + 1] != '"') return kNone;
    static constexpr std::array<std::string_view, 4> kPrefixes = {"u8", "u", "U", "L"};
    if (after_foreign_word(i, kPrefixes)) return kNone;
    const std::size_t open_paren = t_.find('(', i + 2);
    if (open_paren == kNone || open_paren - (i + 2) > 16) return kNone;
    const std::string_view delim = t_.substr(i + 2, open_paren - (i + 2));
    for (char c : delim) {
      if (is_space(c) || c == ')' || c == '\\' || c == '"') return kNone;
    }
    // The delimiter may be empty: R"(…)" closes at the first )".
    for (std::size_t k = t_.find(')', open_paren + 1); k != kNone; k = t_.find(')', k + 1)) {
      if (t_.substr(k + 1, delim.size()) == delim && k + 1 + delim.size() < n_ &&
          t_[k + 1 + delim.size()] == '"') {
        return emit_literal(i, k + 2 + delim.size());
      }
    }
    return emit_literal(i, n_);
  }

  static char closing(char open) {
    return open == '(' ? ')' : open == '[' ? ']' : '}';
  }

  // The hole a template literal of rule q opens with q.code.
  static Template hole_of(const Quote& q, bool in_format = false) {
    Template t{&q, 0, q.code.back(), closing(q.code.back())};
    t.in_format = in_format;
    return t;
  }

  // The text part of a template literal of rule q from `body` on; q.code
  // ("${", "$(" in shell, "\(" in Swift, "{" in C# and Python) hands over
  // to code until its matching bracket. The code opener is looked for before
  // escapes, as Swift's starts with the escape.
  std::size_t template_body(const Quote& q, std::size_t begin, std::size_t body) {
    std::size_t i = body;
    while (i < n_) {
      const char c = t_[i];
      if (q.code_doubled && c == q.code[0] && i + 1 < n_ && t_[i + 1] == c) {
        i += 2;
      } else if (starts_at(t_, i, q.code)) {
        templates_.push_back(hole_of(q));
        return emit_literal(begin, i + q.code.size());
      } else if (q.escape != 0 && c == q.escape) {
        i += 2;
      } else if (!q.multiline && c == '\n') {
        return emit_literal(begin, i);
      } else if (starts_at(t_, i, q.close)) {
        if (q.doubled && starts_at(t_, i + q.close.size(), q.close)) {
          i += 2 * q.close.size();
          continue;
        }
        return emit_literal(begin, i + q.close.size());
      } else {
        ++i;
      }
    }
    return emit_literal(begin, n_);
  }

  // The format specifier of a hole of rule q, from `body` on: text up to the
  // hole's closing brace, where the literal's text goes on; a brace opens a
  // hole in the specifier itself. The literal's closer ends it too.
  std::size_t spec_body(const Quote& q, std::size_t begin, std::size_t body) {
    const char open = q.code.back();
    for (std::size_t i = body; i < n_;) {
      const char c = t_[i];
      if (c == open) {
        templates_.push_back(hole_of(q, true));
        return emit_literal(begin, i + 1);
      }
      if (c == closing(open)) return template_body(q, begin, i + 1);
      if (q.escape != 0 && c == q.escape) {
        i += 2;
      } else if (!q.multiline && c == '\n') {
        return emit_literal(begin, i);
      } else if (starts_at(t_, i, q.close)) {
        return emit_literal(begin, i + q.close.size());
      } else {
        ++i;
      }
    }
    return emit_literal(begin, n_);
  }

  // True when byte c means something to the code of hole h: its brackets,
  // and with a format specifier every bracket and the specifier's byte.
  static bool in_hole(const Template& h, char c) {
    if (c == h.open || c == h.close) return true;
    return h.quote->format_char != 0 && (c == h.quote->format_char || c == '(' || c == ')' ||
                                         c == '[' || c == ']' || c == '{' || c == '}');
  }

  // A byte of in_hole() in the code of the innermost hole: a bracket opens or
  // closes (the hole's own closer at depth 0 ends it, and the literal's text
  // goes on), or the specifier's byte at depth 0 starts the format specifier.
  std::size_t bracket(std::size_t i) {
    Template& h = templates_.back();
    const char c = t_[i];
    const bool every = h.quote->format_char != 0;
    if (c == h.open || (every && (c == '(' || c == '[' || c == '{'))) {
      ++h.depth;
      return i + 1;
    }
    const bool closer = c == h.close || (every && (c == ')' || c == ']' || c == '}'));
    if (h.depth > 0) {
      if (closer) --h.depth;
      return i + 1;
    }
    if (closer && c != h.close) return i + 1;  // a stray closer of another kind
    const Template done = h;
    templates_.pop_back();
    if (!closer) return spec_body(*done.quote, i, i + 1);
    switch (done.quote->kind) {
      case QuoteKind::swift_raw:
        return swift_raw_body(done, i, i + 1);
      case QuoteKind::csharp_raw:
        return csharp_raw_body(done, i, i + 1);
      default:
        return done.in_format ? spec_body(*done.quote, i, i + 1)
                              : template_body(*done.quote, i, i + 1);
    }
  }

  const Syntax& s_;
  std::string_view t_;
  std::size_t n_;
  std::array<bool, 256> interesting_{};
  std::size_t resume_ = 0;  // end of the last span: nothing before it is looked back at
#if defined(__SSE2__)
  // One vector per interesting byte, made at first use; none when there are
  // too many to be worth testing together.
  __m128i wanted_[6] = {};
  std::size_t wanted_count_ = 0;
  bool vectors_made_ = false;
#endif
  std::array<bool, 256> format_interesting_{};  // in the code of a hole with a format specifier
  std::vector<Template> templates_;             // holes of literals whose code is being read
  std::size_t jsx_reach_ = 0;  // the furthest a JSX element being tried has been read
  std::size_t jsx_spent_ = 0;  // bytes read by JSX elements tried and dropped
  std::size_t jsx_depth_ = 0;  // JSX elements being read, one inside the other
  struct Heredoc {
    std::string_view delimiter;
    bool strip_tabs = false;  // the delimiter line may be indented
    bool any_blank = false;   // with spaces too, not only tabs (Ruby)
  };
  std::vector<Heredoc> heredocs_;  // opened on the current line
  std::vector<Span> spans_;
};

// The bytes that matter in a statement that can neither be a docstring nor
// open a body: those that end it or nest it.
constexpr std::array<bool, 256> kStatementBytes = [] {
  std::array<bool, 256> bytes{};
  for (char c : std::string_view("\n\\;()[]{}")) bytes[static_cast<unsigned char>(c)] = true;
  return bytes;
}();

// Python's docstrings: reads the code between the spans a statement at a
// time (a line end outside brackets, a backslash continuing the line, or ';'
// ends one) and marks the strings that make up the whole of the first
// statement of the file, or of the body that a def or class header opens
// with its ':' outside brackets, as docstrings. Linear in the text.
void mark_docstrings(std::string_view t, std::vector<Span>& spans) {
  struct Statement {
    bool open = false;
    bool may_document = false;  // the first statement of the file or of a body
    bool strings_only = true;
    bool header = false;  // def, async def or class
    bool async = false;   // its first word is `async`
    std::size_t words = 0;
    std::size_t first = kNone;  // its string spans
    std::size_t last = 0;
  };
  // A statement past its first words that is not a def or class header and
  // holds more than strings, or cannot document: only its end matters.
  const auto settled = [](const Statement& s) {
    return s.open && !s.header && !(s.may_document && s.strings_only) &&
           (s.words >= 2 || (s.words == 1 && !s.async));
  };
  Statement st;
  bool next_documents = true;
  std::size_t depth = 0;
  const auto begin_statement = [&] {
    if (st.open) return;
    st = Statement{.open = true, .may_document = next_documents};
    next_documents = false;
  };
  const auto end_statement = [&] {
    if (st.open && st.may_document && st.strings_only && st.first != kNone) {
      for (std::size_t k = st.first; k <= st.last; ++k) spans[k].kind = SpanKind::docstring;
    }
    st = Statement{};
  };
  std::size_t j = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (j < spans.size() && spans[j].begin <= i) {
      if (!spans[j].is_comment()) {
        begin_statement();
        if (st.first == kNone) st.first = j;
        st.last = j;
      }
      i = std::max(i, spans[j].end);
      ++j;
      continue;
    }
    if (settled(st)) {
      // Up to the next byte that can end the statement or nest it.
      const std::size_t limit = j < spans.size() ? std::min(spans[j].begin, t.size()) : t.size();
      while (i < limit && !kStatementBytes[static_cast<unsigned char>(t[i])]) ++i;
      if (i == limit) continue;
    }
    const char c = t[i];
    if (c == '\\') {  // a backslash carries the statement over its line end
      i += t.substr(i + 1, 2) == "\r\n" ? 3 : 2;
      continue;
    }
    if (c == '\n') {
      if (depth == 0) end_statement();
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t') {  // indentation, or blanks between words: no span starts there
      while (i + 8 <= t.size() && std::memcmp(t.data() + i, "        ", 8) == 0) i += 8;
      while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
      continue;
    }
    if (is_space(c)) {
      ++i;
      continue;
    }
    begin_statement();
    if (is_word_char(c)) {
      const std::size_t begin = i;
      while (i < t.size() && is_word_char(t[i])) ++i;
      const std::string_view word = t.substr(begin, i - begin);
      const bool prefix = j < spans.size() && spans[j].begin == i && !spans[j].is_comment();
      if (prefix) {
        // r"…" and u"…" document; f"…" and b"…" do not.
        st.strings_only =
            st.strings_only && (word == "r" || word == "R" || word == "u" || word == "U");
        continue;
      }
      st.strings_only = false;
      if (st.words == 0) st.async = word == "async";
      if ((st.words == 0 || (st.words == 1 && st.async)) && (word == "def" || word == "class")) {
        st.header = true;
      }
      ++st.words;
      continue;
    }
    if (c == ';' && depth == 0) {
      end_statement();
    } else if (c == ':' && depth == 0 && st.header) {
      end_statement();
      next_documents = true;  // the body's first statement
    } else {
      st.strings_only = false;
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    }
    ++i;
  }
  end_statement();
}

}  // namespace

std::vector<Span> lex(const Syntax& syntax, std::string_view text) {
  std::vector<Span> spans = Lexer(syntax, text).run();
  if (syntax.docstrings) mark_docstrings(text, spans);
  return spans;
}

std::vector<Span> read_make(const Syntax& shell, std::string_view text) {
  std::vector<Span> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t nl = text.find('\n', i);
    while (nl != kNone && nl > i &&
           (text[nl - 1] == '\\' || (text[nl - 1] == '\r' && nl > i + 1 && text[nl - 2] == '\\'))) {
      nl = text.find('\n', nl + 1);
    }
    const std::size_t end = nl == kNone ? n : nl;
    if (text[i] == '\t') {
      for (Span s : lex(shell, text.substr(i, end - i))) {
        s.begin += i;
        s.end += i;
        out.push_back(s);
      }
    } else {
      for (std::size_t k = i; k < end; ++k) {
        if (text[k] == '\\') {
          ++k;
        } else if (text[k] == '#') {
          out.push_back(Span{k, end, SpanKind::line_comment});
          break;
        }
      }
    }
    i = end + 1;
  }
  return out;
}

}  // namespace vouchline
