// Python: what a tag lands on, read from the code after it. Decorators are
// prefixes; a function whose name starts with "test" is a test, as pytest and
// unittest collect it. Docstrings are literals, so tags are never found in
// them: "#:" comments (the doc comments Sphinx reads) are the doc comments.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"

namespace vouchline {

namespace {

using grammar::Code;
using grammar::CommentKind;
using grammar::Item;
using grammar::ItemKind;
using grammar::Token;
using grammar::TokKind;

CommentKind comment_kind(std::string_view c) {
  return c.substr(0, 2) == "#:" ? CommentKind::item_doc : CommentKind::plain;
}

// A decorator runs to the end of its line; brackets carry it over lines.
std::size_t skip_prefix(const Code& code, std::size_t at, std::size_t limit, bool& /*test*/) {
  if (code.text()[at] != '@') return at;
  return code.line_end(at, limit, true, true);
}

constexpr std::array<std::string_view, 26> kStatementWords = {
    "if",       "elif",  "else", "for",    "while", "with",   "try",      "except", "finally",
    "return",   "raise", "pass", "assert", "del",   "global", "nonlocal", "yield",  "break",
    "continue", "match", "case", "lambda", "await", "not",    "print",    "exec"};

bool is(const Code& code, const std::vector<Token>& t, std::size_t k, std::string_view w) {
  return k < t.size() && t[k].kind == TokKind::word && code.of(t[k]) == w;
}
bool punct(const Code& code, const std::vector<Token>& t, std::size_t k, char c) {
  return k < t.size() && t[k].kind == TokKind::punct && code.of(t[k])[0] == c;
}

Item item(ItemKind kind, std::string label) {
  return Item{kind, std::move(label), 0};
}

Item read_item(const Code& code, std::size_t at) {
  const std::vector<Token> t = code.tokens(at, 32);
  if (t.empty()) return item(ItemKind::nothing, "");
  const std::string line = grammar::joined(code, t, 0, 8, "");
  if (t[0].kind != TokKind::word) return item(ItemKind::statement, line);
  const std::size_t k = is(code, t, 0, "async") ? 1 : 0;
  const bool named = k + 1 < t.size() && t[k + 1].kind == TokKind::word;
  if (is(code, t, k, "def") && named) {
    const std::string_view name = code.of(t[k + 1]);
    const std::string label = grammar::joined(code, t, 0, k + 2, "(");
    return item(name.substr(0, 4) == "test" ? ItemKind::test : ItemKind::function, label);
  }
  if (k == 0 && is(code, t, 0, "class") && named) {
    return item(ItemKind::type_like, grammar::joined(code, t, 0, 2, "(:"));
  }
  if (is(code, t, 0, "import") || is(code, t, 0, "from")) return item(ItemKind::import, line);
  if (is(code, t, 0, "type") && named && (punct(code, t, 2, '=') || punct(code, t, 2, '['))) {
    return item(ItemKind::type_like, grammar::joined(code, t, 0, 2, "=["));
  }
  const std::string_view first = code.of(t[0]);
  if (std::find(kStatementWords.begin(), kStatementWords.end(), first) != kStatementWords.end()) {
    return item(ItemKind::statement, line);
  }
  // Assignment targets: names, attributes and tuples before "=" or an annotation.
  std::size_t j = 0;
  while (j < t.size() &&
         (t[j].kind == TokKind::word || punct(code, t, j, '.') || punct(code, t, j, ',')) &&
         (j == 0 || !t[j].line_break_before)) {
    ++j;
  }
  const bool assigns = j < t.size() && !t[j].line_break_before &&
                       ((punct(code, t, j, '=') && !punct(code, t, j + 1, '=')) ||
                        (punct(code, t, j, ':') && !punct(code, t, j + 1, '=')));
  if (assigns) {
    return item(ItemKind::variable, grammar::joined(code, t, 0, j, ""));
  }
  return item(ItemKind::statement, line);
}

constexpr grammar::LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .test_name = "a test function (def test…)",
    .not_test_hint = "which is not a test: its name does not start with \"test\"",
    .doc_hint = "doc tags belong in a \"#:\" doc comment above an item or a Markdown heading",
};

}  // namespace

std::vector<Verdict> judge_python(const GrammarInput& input) {
  return grammar::judge_items(input, kRules);
}

}  // namespace vouchline
