// Python: what a tag lands on, read from the code after it. Decorators are
// prefixes; a function whose name starts with "test" is a test, as pytest and
// unittest collect it, unless it is defined inside another function; a class
// named Test… or derived from a …TestCase is a test suite. Docstrings are the
// doc comments: a tag in one is judged against the module, class or function
// it documents. "#:" comments (the doc comments Sphinx reads above an
// attribute) are doc comments too.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"
#include "vouchline/grammars/test_name.h"
#include "vouchline/lex/lexer.h"

namespace vouchline::grammar {

namespace {

CommentKind comment_kind(std::string_view c) {
  return starts(c, "#:") ? CommentKind::item_doc : CommentKind::plain;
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

// Calls that make a type: `UserId = NewType("UserId", int)`, the functional
// forms of NamedTuple, TypedDict and Enum.
constexpr std::array<std::string_view, 10> kTypeMakers = {
    "NewType", "TypeAliasType", "NamedTuple", "namedtuple", "TypedDict",
    "Enum",    "IntEnum",       "StrEnum",    "Flag",       "IntFlag"};

constexpr std::string_view kNestedTest =
    "which is not a test: it is defined inside another function, where pytest and unittest do "
    "not collect it";

bool is(const Code& code, const std::vector<Token>& t, std::size_t k, std::string_view w) {
  return k < t.size() && t[k].kind == TokKind::word && code.of(t[k]) == w;
}
bool punct(const Code& code, const std::vector<Token>& t, std::size_t k, char c) {
  return k < t.size() && t[k].kind == TokKind::punct && code.of(t[k])[0] == c;
}

// The start of the line holding `at`.
std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The first code on the line starting at `start`, or the line's end when it
// holds none (blank, or only a comment); `continued` when the line goes on a
// literal opened above.
std::size_t line_code(const Code& code, std::size_t start, bool& continued) {
  const std::string_view text = code.text();
  continued = start > 0 && code.in_span(start - 1);
  std::size_t p = start;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\f')) ++p;
  if (p < text.size() && (text[p] == '#' || text[p] == '\r')) {
    const std::size_t nl = text.find('\n', p);
    return nl == std::string_view::npos ? text.size() : nl;
  }
  return p;
}

// Whether the line starting at `start`, whose first code stands at `p`, goes
// on a logical line begun above: it starts inside a literal, after a
// backslash that ends the line before, or inside brackets. The brackets are
// asked about last: that indexes every bracket above `p` once per file.
bool continues_above(const Code& code, std::size_t start, std::size_t p) {
  if (start == 0) return false;
  if (code.in_span(start - 1)) return true;
  const std::string_view text = code.text();
  std::size_t end = start - 1;  // the line break ending the line above
  if (end > 0 && text[end - 1] == '\r') --end;
  if (end > 0 && text[end - 1] == '\\' && !code.in_span(end - 1)) return true;
  return code.enclosure(p, 0).open != kNoBracket;
}

// A line that opens a block around a def or class: its first code and its
// start, the indent of the block it opens, and whether it is a def or a class
// line.
struct Opener {
  std::size_t at = 0;
  std::size_t line = 0;
  std::size_t inner = 0;
  bool def = false;
  bool is_class = false;
};

Opener opener_at(const Code& code, std::size_t line, std::size_t p, std::size_t inner) {
  const std::string_view text = code.text();
  const auto word = [&](std::size_t at, std::string_view w) {
    if (text.substr(at, w.size()) != w) return false;
    return at + w.size() == text.size() || !is_word_char(text[at + w.size()]);
  };
  std::size_t after_async = p + 5;
  while (after_async < text.size() && (text[after_async] == ' ' || text[after_async] == '\t')) {
    ++after_async;
  }
  const bool def = word(p, "def") || (word(p, "async") && text.substr(after_async, 4) == "def ");
  return Opener{p, line, inner, def, word(p, "class")};
}

// The openers of the def or class line asked about last, and that line's
// start: every logical line between one of them and that line is at least as
// indented as the block it opens. The judge asks from the last tag to the
// first and the docstring judge from the first to the last; either way a def
// in a long class meets its neighbour's block and stops there instead of
// walking up to the class's header again.
struct LastOpeners {
  mutable std::vector<Opener> openers;
  mutable std::size_t line = 0;
};
LastOpeners no_openers_yet(const Code& /*code*/) {
  return {};
}

// The lines that open the blocks around the def or class line whose first
// code stands at `at`, innermost first, as Python reads blocks: each is the
// nearest logical line above that is less indented than the block it holds.
// Only the lines between a block and its opener are read, each with a look at
// its first bytes unless it is less indented. Nothing when `at` opens no
// logical line, so no block can be told.
std::optional<std::vector<Opener>> openers(const Code& code, std::size_t at) {
  const std::string_view text = code.text();
  std::size_t start = line_start(text, at);
  for (std::size_t p = start; p < at; ++p) {
    if (text[p] != ' ' && text[p] != '\t' && text[p] != '\f') return std::nullopt;
  }
  // Brackets are not asked about here: def and class are statements, which
  // never stand inside brackets, and asking would index every bracket above.
  if (start > 0 && code.in_span(start - 1)) return std::nullopt;
  const LastOpeners& last = code.memo(no_openers_yet);
  const std::size_t own_line = start;
  std::vector<Opener> out;
  std::size_t indent = at - start;
  // The line starting at `start`, which stands in the block holding the
  // line asked about and is indented `indent` or more, also stands in one of
  // the blocks around the line asked about last: the rest is those openers.
  const auto reuse = [&] {
    for (auto o = last.openers.begin(); o != last.openers.end(); ++o) {
      if (o->inner == indent && o->line < start && start <= last.line) {
        out.insert(out.end(), o, last.openers.end());
        return true;
      }
    }
    return false;
  };
  bool done = reuse();
  while (!done && indent > 0 && start > 0) {
    start = line_start(text, start - 1);
    std::size_t p = start;
    const std::size_t most = start + indent;  // a line indented this far stays inside
    while (p < most && (text[p] == ' ' || text[p] == '\t' || text[p] == '\f')) ++p;
    if (p == most) {
      // A line as indented as the block: the neighbour asked about last may
      // have found its opener.
      done = !is_space(text[most]) && reuse();
      continue;
    }
    if (text[p] == '\n' || text[p] == '\r' || text[p] == '#') continue;
    if (continues_above(code, start, p)) continue;
    out.push_back(opener_at(code, start, p, indent));
    indent = p - start;
    done = reuse();
  }
  last.openers = out;
  last.line = own_line;
  return out;
}

// Whether the def or class whose first code stands at `at` lies inside a
// function, where pytest and unittest never collect it.
bool inside_function(const Code& code, std::size_t at) {
  const auto around = openers(code, at);
  return around &&
         std::any_of(around->begin(), around->end(), [](const Opener& o) { return o.def; });
}

// class TestLogin: or class LoginTests(unittest.TestCase): as pytest and
// unittest collect them; the tokens from `class` on.
bool is_test_class(const Code& code, const std::vector<Token>& t) {
  if (code.of(t[1]).substr(0, 4) == "Test") return true;
  if (!punct(code, t, 2, '(')) return false;
  for (std::size_t k = 3; k < t.size() && !punct(code, t, k, ')') && !punct(code, t, k, ':'); ++k) {
    if (t[k].kind == TokKind::word && code.of(t[k]).ends_with("TestCase")) return true;
  }
  return false;
}

// The first tokens of a statement's line, with "…" where the line goes on
// past them: a statement is never quoted as if it ended early.
std::string line_label(const Code& code, const std::vector<Token>& t) {
  constexpr std::size_t kShown = 8;
  std::string label = joined(code, t, 0, kShown, "");
  const bool one_line = std::none_of(t.begin() + 1, t.begin() + std::min(t.size(), kShown + 1),
                                     [](const Token& k) { return k.line_break_before; });
  if (t.size() > kShown && one_line && !label.ends_with("…")) label += "…";
  return label;
}

Item read_item(const Code& code, std::size_t at) {
  const std::vector<Token> t = code.tokens(at, 32);
  if (t.empty()) return item(ItemKind::nothing, "");
  const std::string line = line_label(code, t);
  if (t[0].kind != TokKind::word) return item(ItemKind::statement, line);
  const std::size_t k = is(code, t, 0, "async") ? 1 : 0;
  const bool named = k + 1 < t.size() && t[k + 1].kind == TokKind::word;
  if (is(code, t, k, "def") && named) {
    const std::string_view name = code.of(t[k + 1]);
    Item def = item(ItemKind::function, joined(code, t, 0, k + 2, "("));
    if (name.substr(0, 4) == "test") {
      if (!inside_function(code, at)) {
        def.kind = ItemKind::test;
      } else {
        def.not_test = kNestedTest;
      }
    }
    return def;
  }
  if (k == 0 && is(code, t, 0, "class") && named) {
    const bool suite = is_test_class(code, t) && !inside_function(code, at);
    return item(suite ? ItemKind::test : ItemKind::type_like, joined(code, t, 0, 2, "(:"));
  }
  if (is(code, t, 0, "import") || is(code, t, 0, "from")) return item(ItemKind::import, line);
  if (is(code, t, 0, "type") && named && (punct(code, t, 2, '=') || punct(code, t, 2, '['))) {
    return item(ItemKind::type_like, joined(code, t, 0, 2, "=["));
  }
  const std::string_view first = code.of(t[0]);
  if (one_of(first, kStatementWords)) return item(ItemKind::statement, line);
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
  if (!assigns) return item(ItemKind::statement, line);
  const std::string label = joined(code, t, 0, j, "");
  // A type: `Vector: TypeAlias = list[float]`, `UserId = NewType(…)`.
  std::size_t v = j + 1;
  if (punct(code, t, j, ':')) {
    while (v + 1 < t.size() && t[v].kind == TokKind::word && punct(code, t, v + 1, '.')) v += 2;
    if (is(code, t, v, "TypeAlias")) return item(ItemKind::type_like, label);
    return item(ItemKind::variable, label);
  }
  while (v + 1 < t.size() && t[v].kind == TokKind::word && punct(code, t, v + 1, '.')) v += 2;
  if (v < t.size() && t[v].kind == TokKind::word && one_of(code.of(t[v]), kTypeMakers) &&
      punct(code, t, v + 1, '(')) {
    return item(ItemKind::type_like, label);
  }
  return item(ItemKind::variable, label);
}

// Whether a decorator on the lines directly above `at` holds the word
// "parametrize" (@pytest.mark.parametrize(…), @parametrize).
bool parametrized(const Code& code, std::size_t at) {
  const TokenReader t{code, code.tokens_before(at, 24)};
  for (std::size_t end = t.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && !t.t[start].line_break_before) --start;
    if (!t.punct(start, '@')) return false;
    for (std::size_t k = start; k < end; ++k) {
      if (t.is(k, "parametrize")) return true;
    }
    end = start;
  }
  return false;
}

// Names a test as pytest writes it into a JUnit report: the function's name,
// with the classes around it, outermost first, as scopes. The module path
// comes from the file's path, so it is left to whoever knows where the file
// sits. A function under a decorator that parametrizes it is parameterised
// (pytest adds "[…]" to each instance's name). A test class names no test.
std::optional<TestName> name_test(const Code& code, std::size_t at) {
  const TokenReader t{code, code.tokens(at, 4)};
  const std::size_t k = t.is(0, "async") ? 1 : 0;
  if (!t.is(k, "def") || t.word(k + 1).empty()) return std::nullopt;
  TestName out{{}, std::string(t.word(k + 1)), parametrized(code, at)};
  // The classes around it up to the function or module holding them.
  const auto around = openers(code, at);
  if (!around) return std::nullopt;
  for (const Opener& o : *around) {
    if (o.def) break;
    if (!o.is_class) continue;
    const TokenReader c{code, code.tokens(o.at, 2)};
    if (c.word(1).empty()) return std::nullopt;
    out.scopes.emplace_back(c.word(1));
  }
  outermost_first(out.scopes);
  return out;
}

constexpr LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .wording =
        {
            .test_name = "a test function (def test…) or test class",
            .not_test_hint = "which is not a test: its name does not start with \"test\"",
            .doc_hint =
                "doc tags belong in the docstring of a module, class or function, in a \"#:\" doc "
                "comment above an attribute, or in a Markdown heading",
        },
    .name_test = name_test,
};

// ---------------------------------------------------------------------------
// Tags in docstrings

// What the docstring starting at `at` documents: the def or class whose
// header ends right before it, or, when no code stands before it, the module
// (ItemKind::nothing).
Item documented(const Code& code, const LineIndex& lines, std::size_t at, std::size_t& owner_at) {
  const std::string_view text = code.text();
  std::size_t back = at;
  for (;;) {
    while (back > 0 && is_space(text[back - 1])) --back;
    if (back == 0) return item(ItemKind::nothing, "");
    if (!code.in_span(back - 1)) break;
    back = line_start(text, back - 1);  // a comment: only "#" comments end a line's code
  }
  // The header is the nearest line above (or the docstring's own line)
  // whose code opens with def, async def or class.
  for (std::size_t start = line_start(text, at);; start = line_start(text, start - 1)) {
    bool continued = false;
    const std::size_t p = line_code(code, start, continued);
    if (!continued && p < text.size()) {
      const std::string_view rest = text.substr(p, 6);
      if (starts(rest, "def ") || starts(rest, "class ") || starts(rest, "async ")) {
        Item owner = read_item(code, p);
        owner.line = lines.line_of(p);
        owner_at = p;
        return owner;
      }
    }
    if (start == 0) return item(ItemKind::nothing, "");
  }
}

std::vector<Verdict> judge_python(const GrammarInput& input) {
  const auto in_docstring = [&](const FoundTag& t) {
    return input.spans[t.span].kind == SpanKind::docstring;
  };
  if (std::none_of(input.tags.begin(), input.tags.end(), in_docstring)) {
    return judge_items(input, kRules);
  }
  // Tags in comments go to the shared judge, which reads docstrings as the
  // statements they are; tags in docstrings are judged against their owner.
  std::vector<FoundTag> in_comments;
  for (const FoundTag& t : input.tags) {
    if (!in_docstring(t)) in_comments.push_back(t);
  }
  const std::vector<Verdict> comment_verdicts = judge_items(
      GrammarInput{input.text, input.spans, in_comments, input.lines, input.rules}, kRules);
  const Code code(input.text, input.spans);
  std::vector<Verdict> out;
  out.reserve(input.tags.size());
  std::size_t next_comment = 0;
  std::size_t owner_span = static_cast<std::size_t>(-1);
  Item owner;
  std::size_t owner_at = 0;
  std::optional<TestName> owner_test;
  for (const FoundTag& t : input.tags) {
    if (!in_docstring(t)) {
      out.push_back(comment_verdicts[next_comment++]);
      continue;
    }
    if (t.span != owner_span) {
      owner_span = t.span;
      owner = documented(code, input.lines, input.spans[t.span].begin, owner_at);
      owner_test.reset();
    }
    const std::optional<Stage> stage = parse_stage(t.tag.stage);
    out.push_back(stage ? judge_docstring_tag(*stage, owner, input.rules, kRules.wording)
                        : Verdict{});
    // A tag in a test's docstring names the test as one above it would.
    if (stage && is_test_stage(*stage) && out.back().in_place && owner.kind == ItemKind::test) {
      if (!owner_test) owner_test = name_test(code, owner_at);
      out.back().test = owner_test;
    }
  }
  return out;
}

// Python: f-strings (and 3.14's t-strings) read the code in their {…} as
// code, so its own strings, also in the literal's quote (3.12), are strings;
// "{{" is a brace, and a ':' outside brackets starts the format specifier.
constexpr std::array<std::string_view, 2> kPythonExt = {".py", ".pyi"};
constexpr std::array<std::string_view, 20> kPythonTemplatePrefixes = {
    "f", "F", "rf", "rF", "Rf", "RF", "fr", "fR", "Fr", "FR",
    "t", "T", "rt", "rT", "Rt", "RT", "tr", "tR", "Tr", "TR"};
constexpr Quote python_template(std::string_view quote, bool multiline) {
  return Quote{.open = quote,
               .close = quote,
               .multiline = multiline,
               .needs_prefix = true,
               .prefixes = kPythonTemplatePrefixes,
               .kind = QuoteKind::template_literal,
               .code = "{",
               .code_doubled = true,
               .format_char = ':'};
}
constexpr std::array<Quote, 8> kPythonQuotes = {python_template("\"\"\"", true),
                                                python_template("'''", true),
                                                python_template("\"", false),
                                                python_template("'", false),
                                                forms::kTripleDouble,
                                                Quote{.open = "'''", .close = "'''"},
                                                forms::kDouble,
                                                forms::kSingle};

}  // namespace
}  // namespace vouchline::grammar

namespace vouchline {

constexpr Language kPythonLanguage = {
    .name = "Python",
    .extensions = grammar::kPythonExt,
    .syntax = {.line_comments = forms::kHash, .quotes = grammar::kPythonQuotes, .docstrings = true},
    .grammar = grammar::judge_python,
    .comments = "#; docstrings hold tags too",
    .tests =
        "def test... or async def test..., at module level or in a class, and classes "
        "named Test... or derived from a ...TestCase (not inside a function)"};

}  // namespace vouchline
