// JavaScript and TypeScript (with JSX and TSX): what a tag lands on, read from
// the code after it. Decorators are prefixes; a statement calling test(…),
// it(…) or describe(…) (or their .each, .only, .skip… forms) is a test, as
// Jest, Vitest, Mocha, Jasmine, node:test, Bun and Playwright write them, and
// so is a call through a name the file binds to test.extend(…). JSDoc `/** */`
// comments are the doc comments.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"
#include "vouchline/grammars/test_name.h"
#include "vouchline/grammars/token_reader.h"
#include "vouchline/lex/lexer.h"

namespace vouchline::grammar {

namespace {

// A decorator: @name, @a.b.c, each optionally called: @Component({…}).
std::size_t skip_prefix(const Code& code, std::size_t at, std::size_t limit, bool& /*test*/) {
  const std::string_view text = code.text();
  if (text[at] != '@') return at;
  std::size_t k = at + 1;
  for (;;) {
    const std::size_t name = k;
    while (k < limit && is_word_char(text[k])) ++k;
    if (k == name) return at;
    if (k < limit && text[k] == '.') {
      ++k;
      continue;
    }
    break;
  }
  while (k < limit && text[k] == '(') k = code.skip_group(k, limit);
  return std::min(k, limit);
}

// Functions that declare tests, and the forms chained on them: Jest, Vitest,
// Mocha (BDD and TDD), Jasmine, node:test, Bun and Playwright.
constexpr std::array<std::string_view, 14> kTestCalls = {
    "test",      "it",  "describe", "suite",   "xit",     "xtest",    "xdescribe",
    "fdescribe", "fit", "bench",    "context", "specify", "xcontext", "xspecify"};
constexpr std::array<std::string_view, 21> kTestForms = {
    "each",   "only",     "skip",  "todo",    "concurrent", "failing", "sequential",
    "fails",  "skipIf",   "runIf", "shuffle", "for",        "serial",  "if",
    "todoIf", "describe", "step",  "fixme",   "fail",       "slow",    "parallel"};
// Forms that also mark a test from inside its body when called without a
// name (Playwright's `test.skip()`, `test.fixme(isMobile, 'why')`,
// `test.slow()`): a test only when a string names it.
constexpr std::array<std::string_view, 4> kAnnotationForms = {"skip", "fixme", "fail", "slow"};
// The names a test is declared through, to which `test.extend(…)` binds more.
constexpr std::array<std::string_view, 2> kExtended = {"test", "it"};

// Words before an item that do not change what it is.
constexpr std::array<std::string_view, 13> kModifiers = {
    "export",  "default",   "declare",  "abstract", "async",    "static", "public",
    "private", "protected", "readonly", "override", "accessor", "const"};

constexpr std::array<std::string_view, 24> kStatementWords = {
    "return", "if",       "else",   "for",  "while", "do",      "switch", "case",
    "break",  "continue", "throw",  "try",  "catch", "finally", "yield",  "await",
    "new",    "delete",   "typeof", "void", "this",  "super",   "with",   "debugger"};

// Statement words followed by `(…) {` as a statement opens a block.
constexpr std::array<std::string_view, 6> kBlockStatements = {"if",     "for",   "while",
                                                              "switch", "catch", "with"};

// The tokens of a piece of code with the questions the reader asks of them.
struct Tokens : TokenReader {
  // "=" at k that is an assignment, not "==" or "=>".
  bool assign(std::size_t k) const {
    return punct(k, '=') &&
           !(has(k + 1) && t[k + 1].begin == t[k].end && (punct(k + 1, '=') || punct(k + 1, '>')));
  }
  // Past a type annotation from k: up to "=", "{", ";", "," or ")" at the
  // top level, or a line break; arrows in function types and brackets of
  // every kind, angle ones too, are passed over.
  // With `return_type`, a top-level arrow ends it: `(x): T => x`.
  std::size_t past_annotation(std::size_t k, bool return_type = false) const {
    std::size_t angles = 0;
    for (std::size_t from = k; has(k); ++k) {
      if (k > from && t[k].line_break_before && angles == 0 && !punct(k, '|') && !punct(k, '&') &&
          !punct(k - 1, '|') && !punct(k - 1, '&') && !arrow(k - 1) && !punct(k - 1, '>') &&
          !punct(k - 1, ':')) {
        return k;
      }
      if (arrow(k)) {
        if (return_type && angles == 0) return k;
        ++k;
        continue;
      }
      if (punct(k, '(') || punct(k, '[') || (punct(k, '{') && (angles > 0 || k == from))) {
        k = past_group(k) - 1;
        continue;
      }
      if (punct(k, '<')) ++angles;
      if (punct(k, '>') && angles > 0) --angles;
      if (angles == 0 &&
          (punct(k, '=') || punct(k, '{') || punct(k, ';') || punct(k, ',') || punct(k, ')'))) {
        return k;
      }
    }
    return k;
  }
};

// The end of the template literal whose first piece starts at `at`: the code
// in its ${…} stands between pieces (other templates too), the last piece
// ends with a backquote. Read in chunks, so a long table costs its length and
// no more; past 4096 pieces the end is taken as never found.
std::size_t template_end(const Code& code, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t read = 0; read < 4096; read += 256) {
    bool complete = false;
    const std::vector<Token> chunk = code.tokens(at, 256, &complete);
    for (const Token& tok : chunk) {
      const std::string_view piece = code.of(tok);
      if (tok.kind != TokKind::literal) continue;
      const bool opens = piece.front() == '`';
      const bool closes = piece.back() == '`' && piece.size() > 1;
      if (opens && !closes) ++depth;
      if (closes && !opens && depth > 0) --depth;
      if (depth == 0) return tok.end;
    }
    if (chunk.empty() || complete) break;
    at = chunk.back().end;
  }
  return code.text().size();
}

// Past the type arguments opening at k (`<[number, number]>`), arrows in
// function types passed over; k itself when none open there.
std::size_t past_type_arguments(const Tokens& t, std::size_t k) {
  if (!t.punct(k, '<')) return k;
  std::size_t angles = 0;
  for (; t.has(k); ++k) {
    if (t.arrow(k)) ++k;
    if (t.punct(k, '<')) ++angles;
    if (t.punct(k, '>') && --angles == 0) return k + 1;
  }
  return k;
}

// The names the file binds to test functions (views into its text), read
// once per file on first use.
struct TestNames {
  std::vector<std::string_view> names;
};

// The names the file binds to test functions: `const myTest =
// test.extend({…})` (Vitest, Jest, Playwright fixtures, also extending a
// name bound so before), and `test as base` in an import. Read from each
// ".extend" and " as " in the code, a few tokens each.
TestNames read_test_names(const Code& code) {
  constexpr std::size_t kMaxNames = 64;
  const std::string_view text = code.text();
  TestNames bound;
  std::vector<std::string_view>& names = bound.names;
  const auto known = [&](std::string_view w) {
    return one_of(w, kExtended) || std::find(names.begin(), names.end(), w) != names.end();
  };
  // The last of `stops` within `reach` bytes before `at`, or npos: each
  // look back is bounded, so the pass stays linear on a long line.
  const auto back_to = [&](std::size_t at, std::string_view stops, std::size_t reach) {
    const std::size_t from = at > reach ? at - reach : 0;
    const std::size_t found = text.substr(from, at - from).find_last_of(stops);
    if (found != std::string_view::npos) return from + found;
    return from == 0 ? 0 : std::string_view::npos;  // the file's first line
  };
  for (std::size_t at = find_text(text, " as ", 0);
       at != std::string_view::npos && names.size() < kMaxNames;
       at = find_text(text, " as ", at + 1)) {
    const std::size_t from = back_to(at, "{,\n", 16);
    if (from == std::string_view::npos || code.in_span(at)) continue;
    const Tokens t{code, code.tokens(from, 5)};
    const std::size_t k = t.punct(0, '{') || t.punct(0, ',') ? 1 : 0;
    if ((k == 1 || from == 0 || text[from] == '\n') && one_of(t.word(k), kExtended) &&
        t.is(k + 1, "as") && !t.word(k + 2).empty()) {
      names.push_back(t.word(k + 2));
    }
  }
  for (std::size_t at = find_text(text, ".extend", 0);
       at != std::string_view::npos && names.size() < kMaxNames;
       at = find_text(text, ".extend", at + 1)) {
    const std::size_t line = back_to(at, "\n", 256);
    if (line == std::string_view::npos || code.in_span(at)) continue;
    const Tokens t{code, code.tokens(line, 24)};
    std::size_t k = t.is(0, "export") ? 1 : 0;
    if (!(t.is(k, "const") || t.is(k, "let") || t.is(k, "var")) || t.word(k + 1).empty()) continue;
    std::size_t v = k + 2;
    if (t.punct(v, ':')) v = t.past_annotation(v + 1);
    if (!t.assign(v) || !known(t.word(v + 1)) || !t.punct(v + 2, '.') || !t.is(v + 3, "extend")) {
      continue;
    }
    // Called, or given type arguments first (over any number of lines).
    if (t.t[v + 3].begin == at + 1 && (t.punct(v + 4, '(') || t.punct(v + 4, '<'))) {
      names.push_back(t.word(k + 1));
    }
  }
  return bound;
}

bool bound_to_tests(const Code& code, std::string_view w) {
  const std::vector<std::string_view>& names = code.memo(read_test_names).names;
  return std::find(names.begin(), names.end(), w) != names.end();
}

// Whether the name at k declares tests: a test function, a name the file
// binds to `test.extend(…)`, or a test context's `t.test` (node:test, tap)
// called with a string name and a body. Sets `end` past the name.
bool is_test_name(const Tokens& t, std::size_t k, std::size_t& end) {
  const std::string_view w = t.word(k);
  if (w.empty()) return false;
  if (one_of(w, kTestCalls) || bound_to_tests(t.code, w)) {
    end = k + 1;
    return true;
  }
  if (!t.punct(k + 1, '.') || !t.is(k + 2, "test") || !t.punct(k + 3, '(')) return false;
  if (w == "Deno") {  // Deno.test(…), its name in the call or in an object
    end = k + 3;
    return true;
  }
  if (!t.literal(k + 4)) return false;
  const std::size_t close = t.past_group(k + 3);
  for (std::size_t a = k + 5; a + 1 < close; ++a) {
    if (t.punct(a, '(') || t.punct(a, '[') || t.punct(a, '{')) a = t.past_group(a) - 1;
    if (t.punct(a, ',')) {
      end = k + 3;
      return true;
    }
  }
  return false;
}

// test(…), it.each`table`(…), describe.skip.each([…])(…), test.skipIf(c)(…),
// test.each<[number, number]>([…])(…), await t.test(…), test.describe(…),
// await test.step(…): the call's name and forms up to its first call.
bool is_test_call(const Tokens& t, std::size_t& end) {
  std::size_t k = t.is(0, "await") ? 1 : 0;
  if (!is_test_name(t, k, k)) return false;
  std::string_view last_form;
  k = past_type_arguments(t, k);
  while (t.punct(k, '.') && one_of(t.word(k + 1), kTestForms)) {
    last_form = t.word(k + 1);
    k = past_type_arguments(t, k + 2);
    if (t.literal(k) && t.code.text()[t.t[k].begin] == '`') {
      // A table: called when "(" follows its end.
      end = k;
      const std::size_t past = template_end(t.code, t.t[k].begin);
      const std::vector<Token> next = t.code.tokens(past, 1);
      return !next.empty() && next[0].kind == TokKind::punct && t.code.of(next[0]) == "(";
    }
    if (t.punct(k, '(') && t.punct(t.past_group(k), '(')) k = t.past_group(k);
  }
  end = k;
  if (!t.punct(k, '(')) return false;
  // A method named so, `test(val) { … }` or `context(): Context { … }`, is
  // no call, and a test always has a name.
  if (t.punct(k + 1, ')')) return false;
  std::size_t body = t.past_group(k);
  if (t.punct(body, ':')) body = t.past_annotation(body + 1);
  if (t.punct(body, '{') && !t.t[body].line_break_before) return false;
  return !one_of(last_form, kAnnotationForms) || t.literal(k + 1);
}

// After "=" at k (or `export default`): a function (arrow or function
// expression, also wrapped by React's memo(…) or forwardRef(…) into a
// component), a require() or import(), or any other value.
ItemKind value_kind(const Tokens& t, std::size_t k, int wraps = 0) {
  if (t.is(k, "React") && t.punct(k + 1, '.')) k += 2;
  if ((t.is(k, "memo") || t.is(k, "forwardRef")) && wraps < 4) {
    const std::size_t open = past_type_arguments(t, k + 1);
    if (t.punct(open, '(')) return value_kind(t, open + 1, wraps + 1);
  }
  if (t.is(k, "async") && !t.punct(k + 1, '.')) ++k;
  if (t.is(k, "function")) return ItemKind::function;
  // require('x') and import('x') import; require('debug')('app') calls
  // what they import, and holds the result.
  if ((t.is(k, "require") || t.is(k, "import")) && t.punct(k + 1, '(')) {
    return t.punct(t.past_group(k + 1), '(') ? ItemKind::variable : ItemKind::import;
  }
  k = past_type_arguments(t, k);  // generic arrow: <T,>(x: T) => x
  if (!t.word(k).empty() && t.arrow(k + 1)) return ItemKind::function;
  if (t.punct(k, '(')) {
    const std::size_t close = t.past_group(k);
    // ((value) => { … }) as T: a function in parentheses, not called.
    if (close < t.t.size() && !t.punct(close, '(') && wraps < 4 &&
        value_kind(t, k + 1, wraps + 1) == ItemKind::function) {
      return ItemKind::function;
    }
    k = close;
    if (t.punct(k, ':')) k = t.past_annotation(k + 1, true);
    if (t.arrow(k)) return ItemKind::function;
  }
  return ItemKind::variable;
}

Item read_tokens(const Tokens& t) {
  if (t.t.empty()) return item(ItemKind::nothing, "");
  if (t.punct(0, '}')) return item(ItemKind::closing_brace, "}");
  const std::string statement = t.statement(0);
  if (t.is(0, "import") && !t.punct(1, '(') && !t.punct(1, '.')) {
    return item(ItemKind::import, t.line(0, 8, ";"));
  }
  if (t.is(0, "export") &&
      (t.punct(1, '*') || (t.punct(1, '{') && t.is(t.past_group(1), "from")))) {
    return item(ItemKind::import, t.line(0, 8, ";"));
  }
  if (std::size_t end = 0; is_test_call(t, end)) {
    return item(ItemKind::test, t.line(0, end + 3, "{"));
  }
  std::size_t i = 0;
  // Modifiers, not the member of a class that bears a modifier's name.
  while (one_of(t.word(i), kModifiers) && !t.punct(i + 1, '(') && !t.assign(i + 1) &&
         !t.punct(i + 1, ':') && !t.punct(i + 1, ';') && !t.punct(i + 1, '?')) {
    if (t.is(i, "const") && (!t.word(i + 1).empty() && !t.is(i + 1, "enum"))) break;
    ++i;
  }
  const std::string_view w = t.word(i);
  if (w == "default" && t.punct(i + 1, ':')) return item(ItemKind::statement, statement);
  // export default async (req, res) => {…}, export default memo(function …)
  if (i > 0 && t.is(i - 1, "default") && w != "function" && w != "class" &&
      value_kind(t, i) == ItemKind::function) {
    return item(ItemKind::function, t.line(0, i + 8, "{="));
  }
  if (w == "function")
    return item(ItemKind::function, t.line(i, t.punct(i + 1, '*') ? 3 : 2, "(<"));
  if (w == "class" || w == "interface" || w == "enum") {
    return item(ItemKind::type_like, t.line(i, 2, "<{("));
  }
  if ((w == "namespace" || w == "module") && (!t.word(i + 1).empty() || t.literal(i + 1))) {
    return item(ItemKind::type_like, t.line(i, 2, "{"));
  }
  if (w == "global" && t.punct(i + 1, '{')) return item(ItemKind::type_like, "global");
  if (w == "type" && !t.word(i + 1).empty() && (t.assign(i + 2) || t.punct(i + 2, '<'))) {
    return item(ItemKind::type_like, t.line(i, 2, "<="));
  }
  if (w == "const" || w == "let" || w == "var" || w == "using") {
    std::size_t k = i + 1;
    if (t.punct(k, '{') || t.punct(k, '[')) {  // destructuring
      k = t.past_group(k);
    } else if (!t.word(k).empty()) {
      ++k;
    } else {
      return item(ItemKind::statement, statement);
    }
    const std::string label = t.line(i, k - i, "=:;");
    if (t.punct(k, '!')) ++k;
    if (t.punct(k, ':')) k = t.past_annotation(k + 1);
    if (!t.assign(k)) return item(ItemKind::variable, label);
    return item(value_kind(t, k + 1), label);
  }
  if (i > 0 && w.empty() && !t.punct(i, '*') && !t.punct(i, '#') && !t.punct(i, '[')) {
    return item(ItemKind::statement, statement);  // export default { … }
  }
  // A statement; a method named like one (`async delete(id) {`,
  // `with(type): Zone {`) is read on.
  if (one_of(w, kStatementWords) &&
      (!t.punct(i + 1, '(') ||
       (one_of(w, kBlockStatements) && !t.punct(t.past_group(i + 1), ':')))) {
    return item(ItemKind::statement, statement);
  }
  // A member or an assignment: name, a.b.c, #private, [computed], *gen,
  // get/set name, then "(" (a method), "=" (a field or an assigned function)
  // or ":" (a typed field).
  std::size_t k = i;
  if (t.punct(k, '*')) ++k;
  // get name(), set #name(v), get [Symbol.toStringTag]()
  if ((t.is(k, "get") || t.is(k, "set")) &&
      (!t.word(k + 1).empty() || t.punct(k + 1, '#') ||
       (t.punct(k + 1, '[') && t.t[k + 1].begin > t.t[k].end))) {
    ++k;
  }
  const std::size_t name = k;
  if (t.punct(k, '#')) ++k;
  if (t.punct(k, '[')) {
    k = t.past_group(k);
  } else if (!t.word(k).empty() || t.literal(k)) {
    ++k;
    while (t.punct(k, '.') && !t.word(k + 1).empty()) k += 2;
  } else {
    return item(ItemKind::statement, statement);
  }
  const std::string label = t.line(i, k - i, "(=:<;");
  if (t.punct(k, '?') || t.punct(k, '!')) ++k;
  if (t.punct(k, '<')) {
    std::size_t angles = 0;
    for (; t.has(k); ++k) {
      if (t.arrow(k)) ++k;
      if (t.punct(k, '<')) ++angles;
      if (t.punct(k, '>') && --angles == 0) break;
    }
    ++k;
  }
  if (t.punct(k, '(')) {
    // A method when a body, a return type or an overload's ";" follows;
    // otherwise a call.
    const std::size_t close = t.past_group(k);
    std::size_t after = close;
    if (t.punct(after, ':')) after = t.past_annotation(after + 1);
    const bool member = name > i || !t.punct(name + 1, '.');
    if (t.punct(after, '{') && !t.t[after].line_break_before) {
      return item(ItemKind::function, label);
    }
    // A method without a body (an interface or abstract method, an
    // overload): a return type after its parameters, which a call never
    // has, or a modifier before its name; then the member ends.
    const bool ends = !t.has(after) || t.punct(after, ';') || t.punct(after, ',') ||
                      t.punct(after, '}') || t.t[after].line_break_before;
    const bool declared = after != close || (i > 0 && !t.is(i - 1, "default"));
    if (member && ends && declared) return item(ItemKind::function, label);
    return item(ItemKind::statement, statement);
  }
  if (t.punct(k, ':') && name == i) {
    // An object literal's `key: function …` or `key: (…) => { … }`; an
    // arrow without a block body after ":" reads as a function type.
    std::size_t v = k + 1;
    if (t.is(v, "async")) ++v;
    if (t.is(v, "function")) return item(ItemKind::function, label);
    if (t.punct(v, '('))
      v = t.past_group(v);
    else if (!t.word(v).empty())
      ++v;
    if (v > k + 1 && t.arrow(v) && t.punct(v + 2, '{')) return item(ItemKind::function, label);
    k = t.past_annotation(k + 1);
    if (!t.assign(k)) return item(ItemKind::variable, label);
  }
  if (t.assign(k)) return item(value_kind(t, k + 1), label);
  if (t.punct(k, ';') || (t.has(k) && t.t[k].line_break_before) || !t.has(k)) {
    return item(i > 0 ? ItemKind::variable : ItemKind::statement, i > 0 ? label : statement);
  }
  return item(ItemKind::statement, statement);
}

constexpr std::array<std::string_view, 1> kEnum = {"enum"};

Item read_item(const Code& code, std::size_t at) {
  const Tokens t{code, code.tokens(at, 128)};
  // In an enum's body every item is a member: `Low,`, `High = 2`, `'a-b' = 3`.
  if ((!t.word(0).empty() || t.literal(0)) &&
      opening_keyword(code, code.enclosure(at, 8), kEnum) != kNoBracket) {
    return item(ItemKind::member, t.line(0, 1));
  }
  return read_tokens(t);
}

// ---------------------------------------------------------------------------
// Test names

// Calls that group tests: their titles are the scopes of the tests inside.
constexpr std::array<std::string_view, 6> kGroupCalls = {"describe",  "suite",     "context",
                                                         "xdescribe", "fdescribe", "xcontext"};

// A title as a runner reports it: the string's text; a title cut by a hole
// (`handles ${x}`) or a .each title, whose placeholders (%s, $name) the
// runner fills, is parameterised under the text before the first of them.
std::optional<TestName> title_name(const Tokens& t, std::size_t k, bool each) {
  if (!t.literal(k)) return std::nullopt;
  const std::optional<LiteralText> title = literal_text(t.code.of(t.t[k]));
  if (!title) return std::nullopt;
  TestName out{{}, title->text, !title->whole || each};
  if (each) out.name = out.name.substr(0, out.name.find_first_of("%$"));
  if (out.parameterised && out.name.empty()) return std::nullopt;
  return out;
}

// Whether the group opening at `e` is a function's body: `() => {`,
// `function () {`, `async function named(t) {`.
bool function_body(const Code& code, const Enclosure& e) {
  const Tokens h{code, e.head};
  const std::size_t n = h.size();
  if (n >= 2 && h.punct(n - 1, '>') && h.punct(n - 2, '=')) return true;
  if (n < 3 || !h.punct(n - 1, ')') || !h.punct(n - 2, '(')) return false;
  return h.is(n - 3, "function") || (n >= 4 && h.is(n - 4, "function"));
}

// The title of the group call whose arguments open at `e`: `describe("a",`,
// `describe.only('a',`, `test.describe("a",`; nothing when `e` is no such
// call or the title is no plain string.
std::optional<std::string> group_title(const Code& code, const Enclosure& e) {
  const Tokens h{code, e.head};
  std::size_t first = h.size();
  bool group = false;
  while (first > 0 && !h.word(first - 1).empty()) {
    const std::string_view w = h.word(--first);
    if (w == "each") return std::nullopt;
    group = group || one_of(w, kGroupCalls);
    if (first == 0 || !h.punct(first - 1, '.')) break;
    --first;
  }
  if (!group) return std::nullopt;
  const Tokens args{code, code.tokens(e.open + 1, 2)};
  if (!args.punct(1, ',')) return std::nullopt;
  const std::optional<LiteralText> title =
      args.literal(0) ? literal_text(code.of(args.t[0])) : std::nullopt;
  if (!title || !title->whole) return std::nullopt;
  return title->text;
}

// Names a test as Jest, Vitest and Mocha write it into a JUnit report: the
// titles of the describe(…) (suite, context) calls around it, outermost
// first, as scopes, and its own title as name; titles are strings decoded
// (templates without holes too). A title cut by a hole, and a .each or .for
// test, is parameterised under its text before the first hole or
// placeholder. A group itself, a test step, a subtest on a context
// (`t.test`), Deno.test, a test under a group titled otherwise or inside a
// function that is no group's callback, are left unnamed.
std::optional<TestName> name_test(const Code& code, std::size_t at) {
  const Tokens t{code, code.tokens(at, 64)};
  std::size_t end = 0;
  if (!is_test_call(t, end) || !t.punct(end, '(')) return std::nullopt;
  const std::size_t first = t.is(0, "await") ? 1 : 0;
  bool each = false;
  for (std::size_t k = first; k < end; ++k) {
    const std::string_view w = t.word(k);
    if (one_of(w, kGroupCalls) || w == "step" || (k == first + 2 && w == "test")) {
      return std::nullopt;
    }
    each = each || w == "each" || w == "for";
  }
  std::optional<TestName> out = title_name(t, end + 1, each);
  if (!out) return std::nullopt;
  for (std::size_t pos = at;;) {
    const Enclosure e = code.enclosure(pos, 6);
    if (e.bracket == 0) break;
    if (e.bracket == '{' && function_body(code, e)) {
      pos = e.open;
      continue;
    }
    std::optional<std::string> title = e.bracket == '(' ? group_title(code, e) : std::nullopt;
    if (!title) return std::nullopt;
    out->scopes.push_back(std::move(*title));
    pos = e.open;
  }
  outermost_first(out->scopes);
  return out;
}

constexpr LanguageRules kRules{
    .comment_kind = star_doc_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .wording =
        {
            .test_name = "a test call such as test(…), it(…) or describe(…)",
            .not_test_hint = "which is not a test call such as test(…), it(…) or describe(…)",
            .doc_hint =
                "doc tags belong in a JSDoc comment (/** */) attached to an item, or a Markdown "
                "heading",
        },
    .name_test = name_test,
};

std::vector<Verdict> judge_js(const GrammarInput& input) {
  return judge_items(input, kRules);
}

// JavaScript and TypeScript: one grammar, two rows. JSX elements (in .jsx
// and .tsx, and in .js as React code writes it) have text, where "//" and "/*"
// open nothing; .ts files hold no JSX, and there "<T>(x) => x" and "<T>value"
// are types.
constexpr std::array<std::string_view, 5> kJsxExt = {".js", ".mjs", ".cjs", ".jsx", ".tsx"};
constexpr std::array<std::string_view, 3> kTsExt = {".ts", ".mts", ".cts"};
// "#!" opens a comment only on a script's first line, and nowhere else is valid.
constexpr std::array<std::string_view, 2> kJsLine = {"//", "#!"};
constexpr std::array<Quote, 4> kTsQuotes = {
    Quote{.open = "`", .close = "`", .kind = QuoteKind::template_literal}, forms::kDouble,
    forms::kSingle, Quote{.multiline = false, .kind = QuoteKind::js_regex}};
constexpr std::string_view kJsComments =
    "//, /* */, #! on the first line; none in JSX text (.js, .jsx, .tsx)";
constexpr std::string_view kJsTests =
    "a statement calling test(...), it(...), describe(...) or Deno.test(...), also with .each, "
    ".only, .skip and the like";
constexpr std::array<Quote, 5> kJsxQuotes = {kTsQuotes[0], kTsQuotes[1], kTsQuotes[2], kTsQuotes[3],
                                             Quote{.kind = QuoteKind::jsx}};

}  // namespace
}  // namespace vouchline::grammar

namespace vouchline {

constexpr Language kJavaScriptLanguage = {.name = "JavaScript/TypeScript",
                                          .extensions = grammar::kJsxExt,
                                          .syntax = {.block_comments = forms::kSlashStar,
                                                     .line_comments = grammar::kJsLine,
                                                     .quotes = grammar::kJsxQuotes},
                                          .grammar = grammar::judge_js,
                                          .comments = grammar::kJsComments,
                                          .tests = grammar::kJsTests};

constexpr Language kTypeScriptLanguage = {.name = "JavaScript/TypeScript",
                                          .extensions = grammar::kTsExt,
                                          .syntax = {.block_comments = forms::kSlashStar,
                                                     .line_comments = grammar::kJsLine,
                                                     .quotes = grammar::kTsQuotes},
                                          .grammar = grammar::judge_js,
                                          .comments = grammar::kJsComments,
                                          .tests = grammar::kJsTests};

}  // namespace vouchline
