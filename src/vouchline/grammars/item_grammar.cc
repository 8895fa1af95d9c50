#include "vouchline/grammars/item_grammar.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vouchline/core/text.h"
#include "vouchline/lex/lexer.h"

namespace vouchline::grammar {

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  if (needle.empty()) return from;
  // Candidates are where two of the needle's bytes stand at their distance:
  // its first and last, or its first two when those are alike (" as ").
  const std::size_t other =
      needle.size() > 1 && needle.front() == needle.back() ? 1 : needle.size() - 1;
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle.front());
  const __m128i second = _mm_set1_epi8(needle[other]);
  for (; i + other + 16 <= text.size(); i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + other));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (text.substr(at, needle.size()) == needle) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + needle.size() <= text.size(); ++i) {
    if (text[i] == needle.front() && text.substr(i, needle.size()) == needle) return i;
  }
  return std::string_view::npos;
}

CommentKind star_doc_kind(std::string_view comment) {
  return is_star_doc(comment) ? CommentKind::item_doc : CommentKind::plain;
}

CommentKind slash_or_star_doc_kind(std::string_view comment) {
  return is_slash_doc(comment) || is_star_doc(comment) ? CommentKind::item_doc : CommentKind::plain;
}

namespace {

bool is_opener(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool is_closer(char c) {
  return c == ')' || c == ']' || c == '}';
}

// The first bracket of any kind (or `also`) in [i, stop), or stop. Code
// between brackets is mostly words and blanks: it is passed over 16 bytes at
// a time where the machine allows.
std::size_t next_bracket(std::string_view text, std::size_t i, std::size_t stop, char also = '(') {
  const char* s = text.data();
#if defined(__SSE2__)
  const __m128i round_open = _mm_set1_epi8('(');
  const __m128i round_close = _mm_set1_epi8(')');
  const __m128i square_open = _mm_set1_epi8('[');
  const __m128i square_close = _mm_set1_epi8(']');
  const __m128i curly_open = _mm_set1_epi8('{');
  const __m128i curly_close = _mm_set1_epi8('}');
  const __m128i other = _mm_set1_epi8(also);
  for (; i + 16 <= stop; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i round =
        _mm_or_si128(_mm_cmpeq_epi8(block, round_open), _mm_cmpeq_epi8(block, round_close));
    const __m128i square =
        _mm_or_si128(_mm_cmpeq_epi8(block, square_open), _mm_cmpeq_epi8(block, square_close));
    const __m128i curly =
        _mm_or_si128(_mm_cmpeq_epi8(block, curly_open), _mm_cmpeq_epi8(block, curly_close));
    const __m128i hits = _mm_or_si128(_mm_or_si128(round, square),
                                      _mm_or_si128(curly, _mm_cmpeq_epi8(block, other)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < stop; ++i) {
    if (is_opener(s[i]) || is_closer(s[i]) || s[i] == also) return i;
  }
  return stop;
}

}  // namespace

// ---------------------------------------------------------------------------
// Code

std::size_t Code::span_after(std::size_t at) const {
  return static_cast<std::size_t>(
      std::partition_point(spans_.begin(), spans_.end(),
                           [at](const Span& s) { return s.end <= at; }) -
      spans_.begin());
}

std::vector<Token> Code::tokens(std::size_t at, std::size_t count, bool* complete) const {
  std::vector<Token> out;
  out.reserve(std::min<std::size_t>(count, 64));
  std::size_t j = span_after(at);
  bool line_break = false;
  // Comments count against the budget too, so a reader never passes over
  // more than `count` pieces of any kind.
  for (std::size_t pieces = 0; pieces < count && at < text_.size();) {
    if (j < spans_.size() && spans_[j].begin <= at) {
      const Span& s = spans_[j];
      if (s.is_comment()) {
        line_break = line_break || std::memchr(text_.data() + s.begin, '\n', s.end - s.begin);
      } else {
        out.push_back(Token{std::max(s.begin, at), s.end, TokKind::literal, line_break});
        line_break = false;
      }
      at = std::max(at, s.end);
      ++j;
      ++pieces;
      continue;
    }
    const std::size_t stop = j < spans_.size() ? spans_[j].begin : text_.size();
    const char c = text_[at];
    if (c == '\n') {
      line_break = true;
      ++at;
    } else if (is_space(c)) {
      ++at;
    } else if (is_word_char(c)) {
      const std::size_t begin = at;
      while (at < stop && is_word_char(text_[at])) ++at;
      out.push_back(Token{begin, at, TokKind::word, line_break});
      line_break = false;
      ++pieces;
    } else {
      out.push_back(Token{at, at + 1, TokKind::punct, line_break});
      line_break = false;
      ++at;
      ++pieces;
    }
  }
  if (complete != nullptr) {
    while (at < text_.size() && is_space(text_[at])) ++at;
    *complete = at >= text_.size();
  }
  return out;
}

std::size_t Code::skip_group(std::size_t at, std::size_t limit) const {
  std::size_t depth = 0;
  std::size_t j = span_after(at);
  while (at < limit) {
    if (j < spans_.size() && spans_[j].begin <= at) {
      at = spans_[j].end;
      ++j;
      continue;
    }
    const std::size_t stop = std::min(limit, j < spans_.size() ? spans_[j].begin : text_.size());
    for (; at < stop; ++at) {
      const char c = text_[at];
      if (is_opener(c)) {
        ++depth;
      } else if (is_closer(c)) {
        if (depth <= 1) return at + 1;
        --depth;
      }
    }
  }
  return std::min(at, limit);
}

std::size_t Code::line_end(std::size_t at, std::size_t limit, bool continued, bool brackets) const {
  std::size_t j = span_after(at);
  while (at < limit) {
    if (j < spans_.size() && spans_[j].begin <= at) {
      at = spans_[j].end;
      ++j;
      continue;
    }
    const std::size_t stop = std::min(limit, j < spans_.size() ? spans_[j].begin : text_.size());
    for (; at < stop; ++at) {
      const char c = text_[at];
      if (brackets && is_opener(c)) {
        at = skip_group(at, limit);
        j = span_after(at);
        break;
      }
      if (c != '\n') continue;
      std::size_t back = at;
      while (back > 0 && text_[back - 1] == '\r') --back;
      if (!(continued && back > 0 && text_[back - 1] == '\\')) return at;
    }
  }
  return std::min(at, limit);
}

void Code::index_to(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  if (offset <= indexed_) return;
  std::size_t at = indexed_;
  std::size_t j = span_after(at);
  while (at < offset) {
    if (j < spans_.size() && spans_[j].begin <= at) {
      if (!spans_[j].is_comment()) line_open_ = false;
      at = std::max(at, spans_[j].end);
      ++j;
      continue;
    }
    const std::size_t stop = std::min(offset, j < spans_.size() ? spans_[j].begin : text_.size());
    if (!directive_lines_) {
      // Only the brackets matter here: the line state serves directive lines alone.
      for (at = next_bracket(text_, at, stop); at < stop; at = next_bracket(text_, at + 1, stop)) {
        if (is_opener(text_[at])) {
          marks_.push_back(
              Mark{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(marks_.size() + 1)});
          open_.push_back(static_cast<std::uint32_t>(marks_.size() - 1));
        } else {
          if (!open_.empty()) open_.pop_back();
          marks_.push_back(Mark{static_cast<std::uint32_t>(at),
                                open_.empty() ? 0 : static_cast<std::uint32_t>(open_.back() + 1)});
        }
      }
      continue;
    }
    for (; at < stop; ++at) {
      // Once the line holds code, only its end and brackets matter.
      if (!line_open_ && (at = next_bracket(text_, at, stop, '\n')) == stop) break;
      const char c = text_[at];
      if (c == '\n') {
        line_open_ = true;
      } else if (is_opener(c)) {
        marks_.push_back(
            Mark{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(marks_.size() + 1)});
        open_.push_back(static_cast<std::uint32_t>(marks_.size() - 1));
        line_open_ = false;
      } else if (is_closer(c)) {
        if (!open_.empty()) open_.pop_back();
        marks_.push_back(Mark{static_cast<std::uint32_t>(at),
                              open_.empty() ? 0 : static_cast<std::uint32_t>(open_.back() + 1)});
        line_open_ = false;
      } else if (c == '#' && directive_lines_ && line_open_) {
        // Up to the line's end, which is read next and opens a new line.
        at = line_end(at, text_.size(), true, false);
        j = span_after(at);
        break;
      } else if (!is_space(c)) {
        line_open_ = false;
      }
    }
  }
  indexed_ = std::max(indexed_, at);
}

std::size_t Code::mark_before(std::size_t at) const {
  index_to(at);
  const auto past =
      std::partition_point(marks_.begin(), marks_.end(), [at](const Mark& m) { return m.at < at; });
  return past == marks_.begin() ? kNoBracket : static_cast<std::size_t>(past - marks_.begin()) - 1;
}

std::size_t Code::opener_of(std::size_t at) const {
  if (in_span(at)) return kNoBracket;  // a bracket in a comment or literal closes nothing
  if (!directive_lines_ && at >= indexed_) {
    // Brackets of every kind count and nest alike, as in the index, so a
    // look back finds the opener the index would: the nearest one that the
    // code between leaves unclosed.
    constexpr std::size_t kLooked = 4096;
    const std::size_t stop = at > kLooked ? at - kLooked : 0;
    std::size_t j = span_after(at);  // spans before j end at or before `at`
    std::size_t depth = 0;
    for (std::size_t p = at; p > stop;) {
      if (j > 0 && spans_[j - 1].end >= p) {
        p = spans_[j - 1].begin;
        --j;
        continue;
      }
      const char c = text_[--p];
      if (is_closer(c)) {
        ++depth;
      } else if (is_opener(c)) {
        if (depth == 0) return p;
        --depth;
      }
    }
    if (stop == 0) return kNoBracket;
  }
  const std::size_t m = mark_before(at + 1);
  if (m == kNoBracket || marks_[m].at != at || m == 0 || marks_[m - 1].inner == 0) {
    return kNoBracket;
  }
  return marks_[marks_[m - 1].inner - 1].at;
}

Enclosure Code::enclosure(std::size_t at, std::size_t head_tokens) const {
  Enclosure out;
  const std::size_t m = mark_before(at);
  if (m == kNoBracket || marks_[m].inner == 0) return out;
  out.open = marks_[marks_[m].inner - 1].at;
  out.bracket = text_[out.open];
  out.head = tokens_before(out.open, head_tokens);
  return out;
}

std::vector<Token> Code::tokens_before(std::size_t end, std::size_t count) const {
  std::vector<Token> out;
  std::size_t at = std::min(end, text_.size());
  std::size_t j = span_after(at);  // spans before j end at or before `at`
  bool line_break = false;         // a line ends between `at` and the token found last
  // Tokens are found last to first; a line break read since the previous one
  // belongs to that previous (later) token.
  const auto push = [&](Token t) {
    if (!out.empty()) out.back().line_break_before = line_break;
    line_break = false;
    out.push_back(t);
  };
  for (std::size_t pieces = 0; pieces < count && at > 0; ++pieces) {
    const std::size_t floor = j > 0 ? spans_[j - 1].end : 0;
    while (at > floor && is_space(text_[at - 1])) {
      if (text_[--at] == '\n') line_break = true;
    }
    if (at == 0) break;
    if (at == floor) {  // a span ends here
      const Span& s = spans_[j - 1];
      if (s.is_comment()) {
        line_break = line_break || std::memchr(text_.data() + s.begin, '\n', s.end - s.begin);
      } else {
        push(Token{s.begin, s.end, TokKind::literal});
      }
      at = s.begin;
      --j;
      continue;
    }
    const char c = text_[at - 1];
    if (is_word_char(c)) {
      std::size_t begin = at - 1;
      while (begin > floor && is_word_char(text_[begin - 1])) --begin;
      push(Token{begin, at, TokKind::word});
      at = begin;
      continue;
    }
    push(Token{at - 1, at, TokKind::punct});
    --at;
    if (!is_closer(c)) continue;
    // The group this closer ends, passed over to its opener.
    const std::size_t open = opener_of(at);
    if (open == kNoBracket) continue;
    push(Token{open, open + 1, TokKind::punct});
    at = open;
    j = span_after(at);
  }
  // Each token's flag was set when the token before it was found; the first
  // one's says what the white space read before it held.
  if (!out.empty()) out.back().line_break_before = line_break;
  std::reverse(out.begin(), out.end());
  return out;
}

std::size_t opening_keyword(const Code& code, const Enclosure& e,
                            std::span<const std::string_view> keywords) {
  const std::vector<Token>& h = e.head;
  for (std::size_t k = h.size(); k-- > 0;) {
    const std::string_view piece = code.of(h[k]);
    if (h[k].kind == TokKind::punct &&
        (piece[0] == ';' || piece[0] == '{' || piece[0] == '}' || piece[0] == '=')) {
      break;
    }
    if (h[k].kind == TokKind::word &&
        std::find(keywords.begin(), keywords.end(), piece) != keywords.end()) {
      return k;
    }
  }
  return kNoBracket;
}

std::string shown_token(std::string_view token) {
  const std::string_view line = token.substr(0, token.find_first_of("\r\n"));
  std::string out(utf8_prefix(line, 40));
  if (out.size() < token.size()) out += "…";
  return out;
}

std::string joined(const Code& code, std::span<const Token> tokens, std::size_t from,
                   std::size_t count, std::string_view stops) {
  const auto stops_at = [&](std::size_t k) {
    const Token& t = tokens[k];
    return t.line_break_before ||
           (t.kind == TokKind::punct && stops.find(code.of(t)[0]) != std::string_view::npos);
  };
  std::size_t end = std::min(from, tokens.size());
  while (end < tokens.size() && end < from + count && !(end > from && stops_at(end))) ++end;
  // Cut short by `count` (the next token would have been taken): the
  // punctuation it ends on is dropped (`t.Run(tt.`, `a + b +`). A stop or a
  // line break ends the label where the source line or clause does.
  const bool cut = end > from && end < tokens.size();
  const bool by_count = cut && end == from + count && !stops_at(end);
  bool dropped = false;
  while (by_count && end > from + 1 && tokens[end - 1].kind == TokKind::punct &&
         !is_closer(code.of(tokens[end - 1])[0])) {
    --end;
    dropped = true;
  }
  std::string out;
  int depth = 0;
  for (std::size_t k = from; k < end; ++k) {
    const Token& t = tokens[k];
    const std::string_view w = code.of(t);
    if (k > from && t.begin > tokens[k - 1].end) out += ' ';
    if (t.kind == TokKind::punct) {
      if (is_opener(w[0])) ++depth;
      if (is_closer(w[0]) && depth > 0) --depth;
    }
    const std::string shown = shown_token(w);
    out += shown;
    if (shown != w) return out;  // cut inside a token: the label ends there
  }
  if (by_count && (dropped || depth > 0)) out += "…";
  return out;
}

// ---------------------------------------------------------------------------
// The judge

namespace {

// The tags sharing one comment.
struct Group {
  std::size_t first_tag = 0;
  std::size_t end_tag = 0;
  std::size_t span = 0;
  std::size_t start = 0;  // where the walk to the item starts
  Where where;
};

class Judge {
 public:
  Judge(const GrammarInput& in, const LanguageRules& lang)
      : in_(in), lang_(lang), code_(in.text, in.spans, lang.directive_lines) {}

  std::vector<Verdict> run() {
    make_groups();
    std::vector<Landing> landings(groups_.size());
    // From the last tag to the first: a walk that meets the next tag's
    // comment takes that tag's landing, so no code is walked twice.
    for (std::size_t g = groups_.size(); g-- > 0;) {
      const bool same_start_as_next = g + 1 < groups_.size() && groups_[g].where.trailing &&
                                      groups_[g + 1].where.trailing &&
                                      groups_[g + 1].start == groups_[g].start;
      landings[g] = same_start_as_next ? landings[g + 1] : walk(g, landings);
    }
    if (lang_.marks_tests) {
      above_.assign(groups_.size(), false);
      for (std::size_t g = 0; g < groups_.size(); ++g) {
        above_[g] = test_above(g);
        landings[g].test = landings[g].test || above_[g];
      }
    }
    std::vector<Verdict> verdicts(in_.tags.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const Landing& at = landings[g];
      // The test is named once per comment, and only for the tags that need it.
      std::optional<std::optional<TestName>> named;
      for (std::size_t t = groups_[g].first_tag; t < groups_[g].end_tag; ++t) {
        const std::optional<Stage> stage = parse_stage(in_.tags[t].tag.stage);
        if (!stage) continue;
        verdicts[t] = judge_tag(*stage, groups_[g].where, at, in_.rules, lang_.wording);
        if (lang_.name_test != nullptr && is_test_stage(*stage) && verdicts[t].in_place &&
            (at.item.kind == ItemKind::test || at.test)) {
          if (!named) {
            named = lang_.name_test(code_, at.at);
            if (*named && (*named)->name.empty()) named->reset();  // nothing names no test
          }
          verdicts[t].test = *named;
        }
      }
    }
    return verdicts;
  }

 private:
  void make_groups() {
    const std::size_t first_code = first_code_at(0, 0, in_.text.size());
    for (std::size_t t = 0; t < in_.tags.size();) {
      Group g;
      g.first_tag = t;
      g.span = in_.tags[t].span;
      while (t < in_.tags.size() && in_.tags[t].span == g.span) ++t;
      g.end_tag = t;
      const Span& s = in_.spans[g.span];
      g.where.comment = lang_.comment_kind(in_.text.substr(s.begin, s.end - s.begin));
      g.where.banner = s.begin < first_code;
      g.where.line = in_.lines.line_of(s.begin);
      // The code that opens the comment's line: searched from the line's
      // start, or from the previous tag's comment on the same line.
      std::size_t from = in_.lines.line_start(g.where.line);
      bool inherit = false;
      const Group* prev_group = groups_.empty() ? nullptr : &groups_.back();
      const Span* prev = prev_group == nullptr ? nullptr : &in_.spans[prev_group->span];
      if (prev != nullptr && prev->end > from) {
        if (prev_group->where.trailing && prev->begin >= from) {
          g.where.trailing = true;
          g.where.began = prev_group->where.began;
          g.start = prev_group->start;
          inherit = true;
        } else {
          from = prev->end;
        }
      }
      if (!inherit) {
        const std::size_t code = first_code_at(from, code_.span_after(from), s.begin);
        g.where.trailing = code < s.begin;
        g.start = g.where.trailing ? code : s.end;
        if (g.where.trailing) g.where.began = began(from);
      }
      groups_.push_back(g);
    }
  }

  // Where the code that the line starting at `line_start` continues began:
  // the line a literal open across its start began on, followed back over
  // literals that end on the line where the next one begins; 0 when the line
  // opens its own code.
  std::size_t began(std::size_t line_start) const {
    std::size_t line = 0;
    for (std::size_t at = line_start;;) {
      const std::size_t j = code_.span_after(at);
      if (j >= in_.spans.size() || in_.spans[j].begin >= at || in_.spans[j].is_comment()) {
        return line;
      }
      line = in_.lines.line_of(in_.spans[j].begin);
      at = in_.lines.line_start(line);
    }
  }

  // The first byte of code from `at` (before `limit`), where span `j` is the
  // first ending after `at`: outside comments, a literal's start counting as
  // code; a literal the search starts inside is passed over, but if no other
  // code follows it the literal's start is the code. `limit` when none.
  std::size_t first_code_at(std::size_t at, std::size_t j, std::size_t limit) const {
    std::size_t literal_start = limit;
    while (at < limit) {
      if (j < in_.spans.size() && in_.spans[j].begin <= at) {
        const Span& s = in_.spans[j];
        if (!s.is_comment()) {
          if (s.begin >= at) return at;
          literal_start = s.begin;
        }
        at = s.end;
        ++j;
        continue;
      }
      const std::size_t stop =
          std::min(limit, j < in_.spans.size() ? in_.spans[j].begin : in_.text.size());
      while (at < stop && is_space(in_.text[at])) ++at;
      if (at < stop) return at;
    }
    return literal_start;
  }

  // Whether a test prefix stands in the lines of prefixes directly above
  // group g's comment (no blank line between), as in "@Test / tag / void t()".
  // Stops at the previous tag's comment and takes what was found for it, so
  // the groups are asked in text order and no line is read twice.
  bool test_above(std::size_t g) {
    const Group& group = groups_[g];
    if (group.where.trailing) return false;
    const std::string_view text = in_.text;
    std::size_t at = in_.spans[group.span].begin;
    std::size_t j = group.span;  // spans before j lie before `at`
    bool test = false;
    for (int lines = 0; lines < 16;) {
      // Back over white space (a blank line ends the search) and comments.
      std::size_t breaks = 0;
      while (at > 0 && is_space(text[at - 1]) && !(j > 0 && in_.spans[j - 1].end == at)) {
        if (text[--at] == '\n' && ++breaks >= 2) return test;
      }
      if (at == 0) return test;
      if (j > 0 && in_.spans[j - 1].end == at) {
        const Span& s = in_.spans[j - 1];
        if (s.is_comment()) {
          if (g > 0 && j - 1 == groups_[g - 1].span) return test || above_[g - 1];
          at = s.begin;
          --j;
          continue;
        }
      }
      // Code ends at `at`: is its line a prefix through to there?
      const std::size_t line_start = in_.lines.line_start(in_.lines.line_of(at - 1));
      const std::size_t first = first_code_at(line_start, code_.span_after(line_start), at);
      bool marked = false;
      if (first >= at || lang_.skip_prefix(code_, first, at, marked) < at) return test;
      test = test || marked;
      at = first;
      j = code_.span_after(at);
      ++lines;
    }
    return test;
  }

  Landing walk(std::size_t g, const std::vector<Landing>& landings) const {
    const std::size_t next_span = g + 1 < groups_.size() ? groups_[g + 1].span : kNone;
    const std::size_t limit = next_span == kNone ? in_.text.size() : in_.spans[next_span].begin;
    const std::string_view text = in_.text;
    std::size_t at = groups_[g].start;
    std::size_t j = code_.span_after(at);
    std::size_t breaks = 0;
    Landing out;
    for (;;) {
      const std::size_t next_begin = j < in_.spans.size() ? in_.spans[j].begin : text.size();
      for (; at < next_begin && is_space(text[at]); ++at) {
        if (text[at] == '\n' && ++breaks >= 2 && !out.blank_line) {
          out.blank_line = in_.lines.line_of(at);
        }
      }
      if (at >= text.size()) return out;
      if (at == next_begin && in_.spans[j].is_comment()) {
        if (j == next_span) {
          const Landing& next = landings[g + 1];
          out.item = next.item;
          out.at = next.at;
          out.test = out.test || next.test;
          if (!out.blank_line) out.blank_line = next.blank_line;
          return out;
        }
        at = in_.spans[j].end;
        ++j;
        breaks = 0;
        continue;
      }
      bool test = false;
      const std::size_t past = lang_.skip_prefix(code_, at, limit, test);
      if (past > at) {
        out.test = out.test || test;
        at = past;
        j = code_.span_after(at);
        breaks = 0;
        continue;
      }
      out.item = lang_.read_item(code_, at);
      out.item.line = in_.lines.line_of(at);
      out.at = at;
      return out;
    }
  }

  const GrammarInput& in_;
  const LanguageRules& lang_;
  Code code_;
  std::vector<Group> groups_;
  std::vector<bool> above_;  // test_above() of each group asked so far
};

}  // namespace

std::vector<Verdict> judge_items(const GrammarInput& input, const LanguageRules& rules) {
  return Judge(input, rules).run();
}

}  // namespace vouchline::grammar
