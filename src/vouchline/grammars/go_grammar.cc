// Go: what a tag lands on, read from the code after it. Go has no attributes
// or decorators, so nothing but comments stands between a tag and its item.
// Any comment directly above a declaration is its doc comment, as godoc reads
// it, and the comment directly above `package` is the package's.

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

CommentKind comment_kind(std::string_view) {
  return CommentKind::item_doc;
}

std::size_t skip_prefix(const Code&, std::size_t at, std::size_t, bool&) {
  return at;
}

// TestXxx, BenchmarkXxx, FuzzXxx, ExampleXxx: the prefix alone, or followed
// by anything but a lower-case letter, as `go test` finds them.
bool is_test_name(std::string_view name) {
  for (std::string_view prefix : {"Test", "Benchmark", "Fuzz", "Example"}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    if (name.size() == prefix.size()) return true;
    const char next = name[prefix.size()];
    if (!(next >= 'a' && next <= 'z')) return true;
  }
  return false;
}

struct Reader {
  const Code& code;
  std::vector<Token> t;

  bool is(std::size_t k, std::string_view w) const {
    return k < t.size() && t[k].kind == TokKind::word && code.of(t[k]) == w;
  }
  bool punct(std::size_t k, char c) const {
    return k < t.size() && t[k].kind == TokKind::punct && code.of(t[k])[0] == c;
  }
  bool word(std::size_t k) const { return k < t.size() && t[k].kind == TokKind::word; }
  // Past the bracket group opening at k, or the end of the tokens.
  std::size_t past_group(std::size_t k) const {
    std::size_t depth = 0;
    for (; k < t.size(); ++k) {
      if (punct(k, '(') || punct(k, '[') || punct(k, '{')) ++depth;
      if ((punct(k, ')') || punct(k, ']') || punct(k, '}')) && --depth == 0) return k + 1;
    }
    return t.size();
  }
  std::string line(std::size_t from, std::size_t count, std::string_view stops = "") const {
    return grammar::joined(code, t, from, count, stops);
  }
};

Item item(ItemKind kind, std::string label) {
  return Item{kind, std::move(label), 0};
}

Item read_item(const Code& code, std::size_t at) {
  const Reader r{code, code.tokens(at, 48)};
  if (r.t.empty()) return item(ItemKind::nothing, "");
  if (r.punct(0, '}')) return item(ItemKind::closing_brace, "}");
  if (r.is(0, "package")) return item(ItemKind::package, r.line(0, 2));
  if (r.is(0, "import")) return item(ItemKind::import, r.line(0, 6));
  if (r.is(0, "type")) return item(ItemKind::type_like, r.line(0, 2, "[="));
  if (r.is(0, "var") || r.is(0, "const")) return item(ItemKind::variable, r.line(0, 2, "=("));
  if (r.is(0, "func")) {
    std::size_t k = 1;
    if (r.punct(k, '(')) k = r.past_group(k);  // a method's receiver
    if (r.word(k)) {
      const std::string_view name = code.of(r.t[k]);
      return item(is_test_name(name) ? ItemKind::test : ItemKind::function, r.line(0, k + 1));
    }
    return item(ItemKind::statement, r.line(0, 6, "{"));
  }
  // A subtest: t.Run("name", …) or b.Run(…) with a string name.
  if (r.word(0) && r.punct(1, '.') && r.is(2, "Run") && r.punct(3, '(') && r.t.size() > 4 &&
      r.t[4].kind == TokKind::literal) {
    return item(ItemKind::test, r.line(0, 5));
  }
  return item(ItemKind::statement, r.line(0, 6, "{"));
}

constexpr grammar::LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .test_name = "a test function (func TestXxx, BenchmarkXxx, FuzzXxx or ExampleXxx)",
    .not_test_hint =
        "which is not a test: its name does not start with Test, Benchmark, Fuzz or "
        "Example",
    .doc_hint = "",
};

}  // namespace

std::vector<Verdict> judge_go(const GrammarInput& input) {
  return grammar::judge_items(input, kRules);
}

}  // namespace vouchline
