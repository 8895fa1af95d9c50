#include "vouchline/grammars/item_grammar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "vouchline/lexer.h"

namespace vouchline::grammar {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_opener(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool is_closer(char c) {
  return c == ')' || c == ']' || c == '}';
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

std::string joined(const Code& code, std::span<const Token> tokens, std::size_t from,
                   std::size_t count, std::string_view stops) {
  std::string out;
  for (std::size_t k = from; k < tokens.size() && k < from + count; ++k) {
    const Token& t = tokens[k];
    std::string_view w = code.of(t);
    if (k > from && t.line_break_before) break;
    if (k > from && t.kind == TokKind::punct && stops.find(w[0]) != std::string_view::npos) break;
    if (k > from && t.begin > tokens[k - 1].end) out += ' ';
    w = w.substr(0, std::min<std::size_t>(40, w.find_first_of("\r\n")));
    out.append(w);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The judge

namespace {

struct Landing {
  Item item;
  bool test = false;                      // a prefix made the item a test
  std::optional<std::size_t> blank_line;  // a blank line cut the tag off here
};

// The tags sharing one comment.
struct Group {
  std::size_t first_tag = 0;
  std::size_t end_tag = 0;
  std::size_t span = 0;
  std::size_t start = 0;  // where the walk to the item starts
  bool trailing = false;  // the comment follows code on its line
  bool banner = false;    // the comment stands before the file's first code
  CommentKind kind = CommentKind::plain;
};

std::string describe(const Item& item) {
  switch (item.kind) {
    case ItemKind::nothing:
      return "nothing";
    case ItemKind::closing_brace:
      return fmt::format("a closing brace (line {})", item.line);
    case ItemKind::macro_call:
      return fmt::format("the macro call `{}` (line {})", item.label, item.line);
    case ItemKind::statement:
      return fmt::format("the statement `{}` (line {})", item.label, item.line);
    default:
      return fmt::format("`{}` (line {})", item.label, item.line);
  }
}

bool is_item(ItemKind kind) {
  return kind != ItemKind::closing_brace && kind != ItemKind::statement &&
         kind != ItemKind::nothing;
}

Verdict misplaced(std::string message) {
  return Verdict{false, std::move(message)};
}

Verdict judge(Stage stage, const Group& where, const Landing& at, const PlacementRules& rules,
              const LanguageRules& lang) {
  const std::string_view name = stage_name(stage);
  if (stage == Stage::doc && where.kind == CommentKind::file_doc) return {};
  const bool reaches = !at.blank_line && at.item.kind != ItemKind::nothing;
  if (where.banner && !reaches) {
    if (rules.accept_module_banner) return {};
    return misplaced(
        at.blank_line
            ? fmt::format("{} tag stands in the file's comment header, not above an item; a blank "
                          "line (line {}) ends its reach",
                          name, *at.blank_line)
            : fmt::format("{} tag stands in the file's comment header, not above an item; "
                          "nothing follows it",
                          name));
  }
  if (at.blank_line) {
    if (at.item.kind == ItemKind::nothing) {
      return misplaced(
          fmt::format("{} tag: a blank line (line {}) ends the tag's reach and nothing follows it",
                      name, *at.blank_line));
    }
    return misplaced(fmt::format("{} tag: a blank line (line {}) ends the tag's reach before {}",
                                 name, *at.blank_line, describe(at.item)));
  }
  if (at.item.kind == ItemKind::nothing) {
    return misplaced(fmt::format("nothing follows the tag; {} {} tag belongs directly above {}",
                                 stage == Stage::impl ? "an" : "a", name,
                                 is_test_stage(stage)   ? lang.test_name
                                 : stage == Stage::impl ? "a function or type"
                                                        : "a documented item"));
  }
  const bool marked = at.item.kind == ItemKind::function || at.item.kind == ItemKind::type_like;
  const ItemKind kind = at.test && marked ? ItemKind::test : at.item.kind;
  switch (stage) {
    case Stage::unit:
    case Stage::int_:
      if (kind == ItemKind::test) return {};
      if (kind == ItemKind::function) {
        return misplaced(
            fmt::format("{} tag stands above {}, {}", name, describe(at.item), lang.not_test_hint));
      }
      return misplaced(fmt::format("{} tag stands above {}, not above {}", name, describe(at.item),
                                   lang.test_name));
    case Stage::impl:
      if (kind == ItemKind::test) {
        return misplaced(fmt::format(
            "impl tag stands above the test {}; tests carry unit or int tags", describe(at.item)));
      }
      if (kind == ItemKind::function || kind == ItemKind::type_like) return {};
      return misplaced(
          fmt::format("impl tag stands above {}, not above a function or type", describe(at.item)));
    case Stage::doc:
      if (where.kind == CommentKind::item_doc && is_item(kind)) return {};
      if (where.kind == CommentKind::item_doc) {
        return misplaced(fmt::format("doc tag stands in a doc comment above {}, not above an item",
                                     describe(at.item)));
      }
      return misplaced(fmt::format("doc tag stands in a plain comment above {}; {}",
                                   describe(at.item), lang.doc_hint));
  }
  return {};
}

class Judge {
 public:
  Judge(const GrammarInput& in, const LanguageRules& lang)
      : in_(in), lang_(lang), code_(in.text, in.spans) {
    if (lang_.read_file != nullptr && !in.tags.empty()) code_.set_facts(lang_.read_file(code_));
  }

  std::vector<Verdict> run() {
    make_groups();
    std::vector<Landing> landings(groups_.size());
    // From the last tag to the first: a walk that meets the next tag's
    // comment takes that tag's landing, so no code is walked twice.
    for (std::size_t g = groups_.size(); g-- > 0;) {
      const bool same_start_as_next = g + 1 < groups_.size() && groups_[g].trailing &&
                                      groups_[g + 1].trailing &&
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
      for (std::size_t t = groups_[g].first_tag; t < groups_[g].end_tag; ++t) {
        const std::optional<Stage> stage = parse_stage(in_.tags[t].tag.stage);
        if (stage) verdicts[t] = judge(*stage, groups_[g], landings[g], in_.rules, lang_);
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
      g.kind = lang_.comment_kind(in_.text.substr(s.begin, s.end - s.begin));
      g.banner = s.begin < first_code;
      // The code that opens the comment's line: searched from the line's
      // start, or from the previous tag's comment on the same line.
      std::size_t from = in_.lines.line_start(in_.lines.line_of(s.begin));
      bool inherit = false;
      const Span* prev = groups_.empty() ? nullptr : &in_.spans[groups_.back().span];
      if (prev != nullptr && prev->end > from) {
        if (groups_.back().trailing && prev->begin >= from) {
          g.trailing = true;
          g.start = groups_.back().start;
          inherit = true;
        } else {
          from = prev->end;
        }
      }
      if (!inherit) {
        const std::size_t code = first_code_at(from, code_.span_after(from), s.begin);
        g.trailing = code < s.begin;
        g.start = g.trailing ? code : s.end;
      }
      groups_.push_back(g);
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
    if (group.trailing) return false;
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
