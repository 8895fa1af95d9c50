#pragma once

// A few tokens of code read by position, with the questions every language's
// reader asks of them: which word or punctuation stands at an index, whether
// two punctuation bytes stand together ("=>", "::"), and where a bracket group
// or a run of angle brackets ends. A language's reader extends it with what
// only that language asks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/grammars/item_grammar.h"

namespace vouchline::grammar {

struct TokenReader {
  const Code& code;
  std::vector<Token> t;
  // A question went past the last token: a reader that read only a few
  // tokens (Code::tokens) reads more and asks again.
  mutable bool ran_out = false;

  std::size_t size() const { return t.size(); }
  // Whether token k exists; asking past the end sets `ran_out`.
  bool has(std::size_t k) const {
    if (k < t.size()) return true;
    ran_out = true;
    return false;
  }
  // The word at token k, or "" when k is past the end or holds no word.
  std::string_view word(std::size_t k) const {
    return has(k) && t[k].kind == TokKind::word ? code.of(t[k]) : std::string_view{};
  }
  bool is(std::size_t k, std::string_view w) const { return !w.empty() && word(k) == w; }
  bool punct(std::size_t k, char c) const {
    return has(k) && t[k].kind == TokKind::punct && code.text()[t[k].begin] == c;
  }
  bool literal(std::size_t k) const { return has(k) && t[k].kind == TokKind::literal; }
  // Token k follows token k - 1 with no space between them.
  bool attached(std::size_t k) const { return k > 0 && k < t.size() && t[k].begin == t[k - 1].end; }
  // The punctuation `a` at k with `b` right after it, no space between.
  bool pair(std::size_t k, char a, char b) const {
    return punct(k, a) && punct(k + 1, b) && t[k + 1].begin == t[k].end;
  }
  bool arrow(std::size_t k) const { return pair(k, '=', '>'); }  // "=>"
  bool scope(std::size_t k) const { return pair(k, ':', ':'); }  // "::"

  // Past the bracket group opening at token k (nested groups of all three
  // kinds inside), or the end of the tokens.
  std::size_t past_group(std::size_t k) const {
    std::size_t depth = 0;
    for (; has(k); ++k) {
      if (t[k].kind != TokKind::punct) continue;
      const char c = code.text()[t[k].begin];
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && --depth == 0) return k + 1;
    }
    return t.size();
  }
  // Past the angle brackets opening at token k, round and square groups
  // inside passed whole. Where punctuation of `stops` comes first, its index;
  // where the tokens end first, their size; `closed` (when given) tells
  // whether the angles closed.
  std::size_t past_angles(std::size_t k, std::string_view stops = ";{}",
                          bool* closed = nullptr) const {
    if (closed != nullptr) *closed = false;
    std::size_t depth = 0;
    while (has(k)) {
      if (t[k].kind == TokKind::punct) {
        const char c = code.text()[t[k].begin];
        if (c == '(' || c == '[') {
          k = past_group(k);
          continue;
        }
        if (c == '<') ++depth;
        if (c == '>' && --depth == 0) {
          if (closed != nullptr) *closed = true;
          return k + 1;
        }
        if (stops.find(c) != std::string_view::npos) return k;
      }
      ++k;
    }
    return t.size();
  }
  // Past the dotted name after an "@" at k (@Name, @a.b.Name), not its
  // arguments; `name` is its last part. k itself when no name follows.
  std::size_t past_dotted_name(std::size_t k, std::string_view* name) const {
    if (word(k + 1).empty()) return k;
    *name = word(k + 1);
    k += 2;
    while (punct(k, '.') && !word(k + 1).empty()) {
      *name = word(k + 1);
      k += 2;
    }
    return k;
  }

  // Up to `count` tokens from `from` as a message shows them (joined()).
  std::string line(std::size_t from, std::size_t count, std::string_view stops = "") const {
    return joined(code, t, from, count, stops);
  }
  // A statement as a message shows it: up to 8 tokens from `from`, ending
  // before ";" or "{" or a line break.
  std::string statement(std::size_t from) const { return line(from, 8, ";{"); }
};

}  // namespace vouchline::grammar
