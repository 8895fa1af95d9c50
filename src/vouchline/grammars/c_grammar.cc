// C and C++: what a tag lands on, read from the code after it.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"
#include "vouchline/grammars/test_name.h"
#include "vouchline/grammars/token_reader.h"
#include "vouchline/lex/lexer.h"

namespace vouchline::grammar {

namespace {

// "@file" or "\file" as a Doxygen command.
bool has_file_command(std::string_view comment) {
  for (std::size_t at = comment.find("file"); at != std::string_view::npos;
       at = comment.find("file", at + 1)) {
    const bool command = at > 0 && (comment[at - 1] == '@' || comment[at - 1] == '\\');
    const bool ends = at + 4 == comment.size() || !is_word_char(comment[at + 4]);
    if (command && ends) return true;
  }
  return false;
}

CommentKind comment_kind(std::string_view c) {
  const bool doc = is_slash_doc(c) || starts(c, "//!") || is_star_doc(c) || starts(c, "/*!");
  if (!doc) return CommentKind::plain;
  return has_file_command(c) ? CommentKind::file_doc : CommentKind::item_doc;
}

// Names written in capitals: macros, by convention.
bool is_caps(std::string_view w) {
  bool letter = false;
  for (char c : w) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c == '_' || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return letter && w.size() >= 2;
}

constexpr std::array<std::string_view, 23> kTestMacros = {
    "TEST",
    "TEST_F",
    "TEST_P",
    "TYPED_TEST",
    "TYPED_TEST_P",
    "TEST_CASE",
    "TEST_CASE_METHOD",
    "TEST_CASE_FIXTURE",
    "TEST_CASE_TEMPLATE",
    "SCENARIO",
    "SCENARIO_METHOD",
    "TEMPLATE_TEST_CASE",
    "TEMPLATE_TEST_CASE_SIG",
    "TEMPLATE_TEST_CASE_METHOD",
    "TEMPLATE_LIST_TEST_CASE",
    "TEMPLATE_PRODUCT_TEST_CASE",
    "BOOST_AUTO_TEST_CASE",
    "BOOST_FIXTURE_TEST_CASE",
    "BOOST_DATA_TEST_CASE",
    "BOOST_AUTO_TEST_CASE_TEMPLATE",
    "BOOST_FIXTURE_TEST_CASE_TEMPLATE",
    "BOOST_PARAM_TEST_CASE",
    "BOOST_DATA_TEST_CASE_F",
};
// Parts of a test that run as tests of their own; named by a string.
constexpr std::array<std::string_view, 9> kSectionMacros = {
    "SECTION",   "SUBCASE",  "GIVEN",    "WHEN",           "THEN",
    "AND_GIVEN", "AND_WHEN", "AND_THEN", "DYNAMIC_SECTION"};

constexpr std::array<std::string_view, 22> kStatementWords = {
    "return",         "if",       "else",     "for",
    "while",          "do",       "switch",   "case",
    "default",        "break",    "continue", "goto",
    "throw",          "try",      "catch",    "co_return",
    "co_yield",       "co_await", "delete",   "static_assert",
    "_Static_assert", "asm"};

constexpr std::array<std::string_view, 17> kModifiers = {
    "static",   "inline",     "constexpr",     "consteval",    "constinit",    "extern",
    "virtual",  "friend",     "mutable",       "thread_local", "register",     "export",
    "__inline", "__inline__", "__forceinline", "_Noreturn",    "_Thread_local"};

constexpr std::array<std::string_view, 5> kTypeKeywords = {"class", "struct", "union", "enum",
                                                           "namespace"};

constexpr std::array<std::string_view, 7> kAfterSignature = {
    "const", "noexcept", "override", "final", "volatile", "throw", "requires"};

// The tokens of a piece of code with the questions the reader asks of them;
// a reader that read too few looks at `ran_out` and reads more.
struct Tokens : TokenReader {
  // The tokens [from, to) with the source's spacing collapsed, at most the
  // last 12 of them; line breaks count as spacing.
  std::string label(std::size_t from, std::size_t to) const {
    to = std::min(to, t.size());
    std::string out;
    if (to > 12 && to - 12 > from) {
      // Cut in front, at a word: `…int64_t wait_cycles)> tracer`.
      from = to - 12;
      while (from + 1 < to && t[from].kind == TokKind::punct) ++from;
      out = "…";
    }
    for (std::size_t k = from; k < to; ++k) {
      if (k > from && t[k].begin > t[k - 1].end) out += ' ';
      out += shown_token(code.of(t[k]));
    }
    return out;
  }
};

std::size_t skip_prefix(const Code& code, std::size_t at, std::size_t limit, bool& /*test*/) {
  const std::string_view text = code.text();
  const char c = text[at];
  if (c == '#') {
    const Tokens d{code, code.tokens(at, 2)};
    const std::string_view directive = d.size() > 1 && !d.t[1].line_break_before ? d.word(1) : "";
    if (directive == "include" || directive == "include_next" || directive == "import" ||
        directive == "define") {
      return at;
    }
    return code.line_end(at, limit, true, false);
  }
  if (c == '[' && at + 1 < text.size() && text[at + 1] == '[') return code.skip_group(at, limit);
  if (!is_word_char(c)) return at;
  const Tokens t{code, code.tokens(at, 4)};
  const std::string_view w = t.word(0);
  if ((w == "__attribute__" || w == "__declspec" || w == "alignas") && t.punct(1, '(')) {
    return code.skip_group(t.t[1].begin, limit);
  }
  if (w == "template" && t.punct(1, '<')) {
    // Most template heads are short: read a few tokens, more only if needed.
    for (const std::size_t count : {std::size_t{48}, std::size_t{4096}}) {
      bool complete = false;
      const Tokens angles{code, code.tokens(t.t[1].begin, count, &complete)};
      const std::size_t past = angles.past_angles(0);
      if (angles.ran_out && !complete && count < 4096) continue;
      const std::size_t end = past == 0 ? t.t[1].end : angles.t[past - 1].end;
      return std::min(end, limit);
    }
  }
  if (w == "public" || w == "private" || w == "protected" || w == "signals" || w == "Q_SIGNALS" ||
      w == "Q_SLOTS") {
    if (t.punct(1, ':') && !t.punct(2, ':')) return std::min(t.t[1].end, limit);
    if ((t.is(1, "slots") || t.is(1, "Q_SLOTS")) && t.punct(2, ':')) {
      return std::min(t.t[2].end, limit);
    }
  }
  if (w == "export" && t.size() > 1) return t.t[0].end;
  return at;
}

// Past the specifiers that may open a declaration: modifiers, attributes,
// template heads, an export macro before a class. Sets `extern_block` for
// extern "C" {.
std::size_t skip_specifiers(const Tokens& t, bool& extern_block, std::size_t i = 0) {
  while (t.has(i)) {
    const std::string_view w = t.word(i);
    if (w == "extern" && t.has(i + 1) && t.t[i + 1].kind == TokKind::literal) {
      if (t.punct(i + 2, '{')) {
        extern_block = true;
        return i;
      }
      i += 2;
    } else if (one_of(w, kModifiers)) {
      ++i;
    } else if ((w == "explicit" || w == "__attribute__" || w == "__declspec" || w == "alignas") &&
               t.punct(i + 1, '(')) {
      i = t.past_group(i + 1);
    } else if (w == "explicit") {
      ++i;
    } else if (w == "template" && t.punct(i + 1, '<')) {
      i = t.past_angles(i + 1);
    } else if (t.punct(i, '[') && t.punct(i + 1, '[')) {
      i = t.past_group(i);
    } else if (is_caps(w) && one_of(t.word(i + 1), kTypeKeywords)) {
      ++i;  // an export macro: API_EXPORT class Widget
    } else {
      break;
    }
  }
  return i;
}

// A parameter list that declares: `int x`, `const Foo&`, `void`, `...`.
bool declares_parameters(const Tokens& t, std::size_t open, std::size_t close) {
  if (close == open + 3 && t.is(open + 1, "void")) return true;
  for (std::size_t k = open + 1; k + 1 < close; ++k) {
    if (t.t[k].kind == TokKind::word && t.t[k + 1].kind == TokKind::word) return true;
    if (t.punct(k, '.') && t.punct(k + 1, '.')) return true;
    if (t.t[k].kind == TokKind::word && (t.punct(k + 1, '&') || t.punct(k + 1, '*')) &&
        (t.punct(k + 2, ')') || t.punct(k + 2, ',') || t.t[k + 2].kind == TokKind::word)) {
      return true;
    }
  }
  return false;
}

// Past what may follow a parameter list before the body or ";":
// annotation macros (ABSL_LOCKS_EXCLUDED(mu), ABSL_ATTRIBUTE_LIFETIME_BOUND),
// __attribute__((…)), [[…]], ref-qualifiers (`&&`), and preprocessor lines
// between them.
std::size_t past_annotations(const Tokens& t, std::size_t k) {
  for (;;) {
    if (t.punct(k, '#') && t.t[k].line_break_before) {
      ++k;
      while (t.has(k) && !t.t[k].line_break_before) ++k;
    } else if ((is_caps(t.word(k)) || t.is(k, "__attribute__") || t.is(k, "__declspec")) &&
               t.punct(k + 1, '(')) {
      k = t.past_group(k + 1);
    } else if (is_caps(t.word(k)) || t.punct(k, '&')) {
      ++k;
    } else if (t.punct(k, '[') && t.punct(k + 1, '[')) {
      k = t.past_group(k);
    } else {
      return k;
    }
  }
}

// Operators that name a type by an expression, called like functions.
constexpr std::array<std::string_view, 6> kTypeOperators = {
    "decltype", "typeof", "__typeof__", "__typeof", "_Atomic", "__underlying_type"};

// A parenthesised declarator at `open`, after a type: `(*name)(…)` or
// `(&name)[N]` declares a variable, `(*name(…))(…)` a function returning a
// pointer to a function or an array. `name` is kNone when none stands there
// (`free(*p);` is a call).
struct Declarator {
  std::size_t name = kNone;
  bool function = false;
};

Declarator read_declarator(const Tokens& t, std::size_t open, bool declaring) {
  if (open == 0 || !(!t.word(open - 1).empty() || t.punct(open - 1, '>') ||
                     t.punct(open - 1, '*') || t.punct(open - 1, '&'))) {
    return {};
  }
  std::size_t k = open + 1;
  // Where only declarations stand, a name alone in parentheses is one too:
  // `static constexpr result_type(min)()` keeps a macro from expanding.
  const bool bare = declaring && !t.word(k).empty() && t.punct(k + 1, ')') && t.punct(k + 2, '(') &&
                    !t.word(open - 1).empty();
  if (bare) return Declarator{k, true};
  if (!(t.punct(k, '*') || t.punct(k, '&') || t.punct(k, '^'))) return {};
  // Pointer marks, qualifiers and annotations: `(* const absl_nonnull fn)`.
  while (t.punct(k, '*') || t.punct(k, '&') || t.punct(k, '^') ||
         (!t.word(k).empty() && !t.word(k + 1).empty())) {
    ++k;
  }
  if (t.word(k).empty()) return {};
  std::size_t name = k;
  while (t.scope(name + 1) && !t.word(name + 3).empty()) name += 3;
  const bool function = t.punct(name + 1, '(');
  const std::size_t close = function ? t.past_group(name + 1) : name + 1;
  if (!t.punct(close, ')')) return {};
  if (!(t.punct(close + 1, '(') || t.punct(close + 1, '['))) return {};
  return Declarator{name, function};
}

// class, struct, union, enum or concept at i: a definition or forward
// declaration is a type; `struct stat st;` a variable; `struct S *f(void)` a
// function, read as any declaration.
Item read_declaration(const Tokens& t, std::size_t i, std::size_t* function_name = nullptr,
                      bool declaring = false);

Item read_type(const Tokens& t, std::size_t i) {
  std::size_t k = i + 1;
  if (t.is(i, "enum") && (t.is(k, "class") || t.is(k, "struct"))) ++k;
  std::size_t name = kNone;
  std::size_t words = 0;
  while (t.has(k)) {
    if (t.punct(k, '[') && t.punct(k + 1, '[')) {
      k = t.past_group(k);
      continue;
    }
    // Attributes, and visibility macros with arguments: FMT_API("default").
    if ((t.is(k, "alignas") || t.is(k, "__attribute__") || t.is(k, "__declspec") ||
         is_caps(t.word(k))) &&
        t.punct(k + 1, '(')) {
      k = t.past_group(k + 1);
      continue;
    }
    if (t.punct(k, '<') && name != kNone) {
      k = t.past_angles(k);
      continue;
    }
    if (t.scope(k)) {
      k += 2;
      continue;
    }
    if (t.t[k].kind == TokKind::word) {
      if (!t.is(k, "final") && !t.is(k, "sealed")) {
        name = k;
        ++words;
      }
      ++k;
      continue;
    }
    break;
  }
  // "class Widget", "enum class Color", "struct" for an anonymous one.
  const std::string kw_head = t.label(i, name == kNone ? k : name + 1);
  if (t.punct(k, '{') && name == kNone && !t.is(i, "concept")) {
    // An anonymous type's body followed by a declarator declares a variable:
    // `static struct { int a; } settings = {…};`.
    const std::size_t close = t.past_group(k);
    std::size_t d = close;
    while (t.punct(d, '*') || t.punct(d, '&')) ++d;
    if (!t.word(d).empty()) {
      return item(ItemKind::variable, kw_head + " { … } " + std::string(t.word(d)));
    }
  }
  if (t.punct(k, '{') || (t.punct(k, ':') && !t.scope(k)))
    return item(ItemKind::type_like, kw_head);
  if (t.punct(k, ';')) {
    return item(words <= 1 ? ItemKind::type_like : ItemKind::variable, t.label(i, k));
  }
  if (t.punct(k, '=')) {
    return item(t.is(i, "concept") ? ItemKind::type_like : ItemKind::variable, kw_head);
  }
  if (t.punct(k, '(') || t.punct(k, '*') || t.punct(k, '&')) return read_declaration(t, i);
  return item(ItemKind::statement, t.statement(i));
}

// Sets `function_name` to the token of a function's name (the last part of
// a qualified one) when the declaration is a function with its parameters.
// With `declaring`, the code stands where no statement may (a namespace or
// class body), so `T (name)(…)` declares rather than calls.
Item read_declaration(const Tokens& t, std::size_t i, std::size_t* function_name, bool declaring) {
  std::size_t name = kNone;
  std::size_t name_end = kNone;  // last token of the name (an operator's symbol)
  std::size_t type_words = 0;
  bool joining = false;  // after "::": the next word continues the name
  std::size_t angle = 0;
  std::size_t k = i;
  for (; t.has(k); ++k) {
    const Token& tok = t.t[k];
    if (tok.kind == TokKind::word) {
      if (name != kNone && !joining && angle == 0) ++type_words;
      if (angle == 0) name = k;
      joining = false;
      // decltype(…) and its kin name a type with an expression: one word.
      if (angle == 0 && one_of(t.word(k), kTypeOperators) && t.punct(k + 1, '(')) {
        k = t.past_group(k + 1) - 1;
        name_end = k;
        continue;
      }
      if (angle == 0 && t.is(k, "operator")) {
        if (t.punct(k + 1, '(') && t.punct(k + 2, ')')) k += 2;
        // Up to the parameters; a conversion's type arguments may hold
        // parentheses of their own: operator Action<int()>().
        while (t.has(k + 1) && !t.punct(k + 1, '(') && !t.punct(k + 1, ';')) {
          // `<` after the type's name opens its arguments; right after
          // `operator` it is the operator itself (operator<, operator<<=).
          k = t.punct(k + 1, '<') && !t.word(k).empty() && !t.is(k, "operator")
                  ? t.past_angles(k + 1) - 1
                  : k + 1;
        }
      }
      name_end = k;
      continue;
    }
    if (tok.kind == TokKind::literal) {
      if (angle == 0) return item(ItemKind::statement, t.label(i, k + 1));
      continue;
    }
    if (t.scope(k)) {
      ++k;
      joining = true;
      continue;
    }
    if (angle > 0) {
      if (t.punct(k, '<')) ++angle;
      if (t.punct(k, '>')) --angle;
      if (t.punct(k, '(') || t.punct(k, '[')) k = t.past_group(k) - 1;
      if (t.punct(k, ';') || t.punct(k, '{') || t.punct(k, '}')) break;
      continue;
    }
    if (t.punct(k, '<')) {
      if (name == kNone || k != name_end + 1) break;
      angle = 1;
      continue;
    }
    if (t.punct(k, '*') || t.punct(k, '&') || t.punct(k, '~')) continue;
    break;
  }
  if (!t.has(k) || angle > 0 || name == kNone) {
    return item(ItemKind::statement, t.statement(i));
  }
  const std::string head = t.label(i, name_end + 1);
  const std::string_view first = t.word(i);
  // A capitalised word alone on its line: a macro such as Q_OBJECT.
  if (is_caps(first) && t.has(i + 1) && t.t[i + 1].line_break_before) {
    return item(ItemKind::macro_call, std::string(first));
  }
  if (t.punct(k, '(')) {
    // A declarator in parentheses after a type: `void (*signal(int))(int)`
    // declares a function, `void (*handler)(int)` a pointer to one.
    if (Declarator d = read_declarator(t, k, declaring); d.name != kNone) {
      if (d.function && function_name != nullptr) *function_name = d.name;
      return item(d.function ? ItemKind::function : ItemKind::variable,
                  t.label(i, k) + " " + std::string(t.word(d.name)));
    }
    const std::size_t close = t.past_group(k);
    const std::size_t after = past_annotations(t, close);
    if (type_words == 0) {
      const bool destructor = name > i && t.punct(name - 1, '~');
      const bool qualified = name >= 2 && t.scope(name - 2);  // CRC::CRC()
      if (is_caps(t.word(name)) && !destructor && !qualified) {
        return item(ItemKind::macro_call, std::string(t.word(name)));
      }
      const bool defines =
          t.has(after) && (t.punct(after, '{') || (t.punct(after, ':') && !t.scope(after)) ||
                           one_of(t.word(after), kAfterSignature) || t.punct(after, '='));
      const bool declares = t.has(after) && t.punct(after, ';') &&
                            (declares_parameters(t, k, close - 1) || after > close);
      if (destructor || defines || declares) {
        if (function_name != nullptr) *function_name = name;
        return item(ItemKind::function, head);
      }
      return item(ItemKind::statement, t.statement(i));
    }
    // Direct initialisation, or a pointer to a function: a variable.
    const bool initialises =
        t.has(k + 1) && (t.t[k + 1].kind == TokKind::literal ||
                         (t.t[k + 1].kind == TokKind::word &&
                          std::isdigit(static_cast<unsigned char>(t.code.of(t.t[k + 1])[0]))));
    const bool pointer = t.punct(k + 1, '*') || t.punct(k + 1, '&') || t.punct(k + 1, '^');
    if (initialises || pointer) return item(ItemKind::variable, head);
    if (function_name != nullptr) *function_name = name;
    return item(ItemKind::function, head);
  }
  if (t.punct(k, '=') || t.punct(k, ';') || t.punct(k, '{') || t.punct(k, '[') || t.punct(k, ',') ||
      t.punct(k, ':')) {
    if (type_words == 0) {
      if (t.punct(k, ';') && is_caps(t.word(name))) {
        return item(ItemKind::macro_call, std::string(t.word(name)));
      }
      return item(ItemKind::statement, t.statement(i));
    }
    return item(ItemKind::variable, head);
  }
  return item(ItemKind::statement, t.statement(i));
}

// The name a typedef gives: the word in (*name), or the last word before ";".
std::string typedef_label(const Tokens& t, std::size_t i) {
  std::size_t last = kNone;
  for (std::size_t k = i + 1; t.has(k) && !t.punct(k, ';');) {
    if (t.punct(k, '(') && t.punct(k + 1, '*') && t.has(k + 2) &&
        t.t[k + 2].kind == TokKind::word) {
      return "typedef " + std::string(t.word(k + 2));
    }
    if (t.punct(k, '{')) {
      k = t.past_group(k);
      continue;
    }
    if (t.t[k].kind == TokKind::word) last = k;
    ++k;
  }
  return last == kNone ? "typedef" : "typedef " + std::string(t.word(last));
}

// What the braces around an item open, as far as the reader tells items
// apart by it.
enum class Scope : std::uint8_t {
  file,        // no brackets: the top of the file
  namespace_,  // a namespace or extern "C" block
  class_,      // a class, struct or union body
  enum_,       // an enum body
  other,       // a function body, an initializer, a call's arguments, anything else
};

// Reads the code before the innermost bracket open at `at`, back to the
// statement before it: `enum class E : T {`, `class FMT_API("x") W : Base {`,
// `namespace a::b {`, `extern "C" {`. A called name (`struct S f() {`,
// `TEST(A, B) {`) makes a function body, as does anything else.
Scope scope_of(const Code& code, std::size_t at) {
  // Long enough for a class head with a few templated bases.
  const Enclosure e = code.enclosure(at, 64);
  if (e.open == kNoBracket) return Scope::file;
  if (e.bracket != '{') return Scope::other;
  const std::vector<Token>& h = e.head;
  const auto punct = [&](std::size_t k, char c) {
    return h[k].kind == TokKind::punct && code.text()[h[k].begin] == c;
  };
  bool called = false;
  for (std::size_t k = h.size(); k-- > 0;) {
    if (punct(k, ';') || punct(k, '{') || punct(k, '}') || punct(k, '=') || punct(k, '#')) break;
    if (punct(k, ')') && k > 0 && punct(k - 1, '(')) {
      // A group passed over whole: a call unless a macro names it.
      const bool macro = k >= 2 && h[k - 2].kind == TokKind::word && is_caps(code.of(h[k - 2]));
      if (!macro) called = true;
      --k;
      continue;
    }
    if (h[k].kind != TokKind::word) continue;
    const std::string_view w = code.of(h[k]);
    if (w == "enum") return Scope::enum_;
    if (w == "class" || w == "struct" || w == "union") {
      if (k > 0 && h[k - 1].kind == TokKind::word && code.of(h[k - 1]) == "enum") {
        return Scope::enum_;
      }
      return called ? Scope::other : Scope::class_;
    }
    if (w == "namespace" || w == "extern") return called ? Scope::other : Scope::namespace_;
  }
  return Scope::other;
}

// Catch2's benchmarks, tests when a body follows; Google Benchmark's
// BENCHMARK(BM_x); registers a function and stays a macro call.
constexpr std::array<std::string_view, 2> kBenchmarkMacros = {"BENCHMARK", "BENCHMARK_ADVANCED"};

// QtTest: the test functions of a test class are its private slots, run
// with no arguments, but for the fixtures and the data functions.
constexpr std::array<std::string_view, 7> kAccessWords = {
    "public", "protected", "private", "signals", "Q_SIGNALS", "slots", "Q_SLOTS"};
constexpr std::array<std::string_view, 4> kQtFixtures = {"initTestCase", "cleanupTestCase", "init",
                                                         "cleanup"};
constexpr std::string_view kQtNotTest =
    "which is not a test: QtTest runs it as a fixture (initTestCase, init, cleanup, "
    "cleanupTestCase) or a data function (…_data)";

// What a file tells of its QtTest test classes, read once.
struct QtTests {
  // [begin, end) of each `private slots:` section of a class, in text order.
  std::vector<std::pair<std::size_t, std::size_t>> sections;
  std::vector<std::string> declared;    // "Class::name" of each slot declared in one
  std::vector<std::string> sectioned;   // the classes those sections belong to
  std::vector<std::string> main_named;  // classes named by QTEST_MAIN(…) and its kin
};

template <class Names>
bool holds(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The name of the class whose body opens after `head`: the word after
// `class` or `struct`, past an export macro and its arguments.
std::string class_name(const Code& code, const std::vector<Token>& head) {
  std::string name;
  for (std::size_t k = 0; k < head.size(); ++k) {
    const std::string_view w = head[k].kind == TokKind::word ? code.of(head[k]) : "";
    if (w != "class" && w != "struct") continue;
    for (std::size_t n = k + 1; n < head.size() && head[n].kind == TokKind::word; ++n) {
      const std::string_view candidate = code.of(head[n]);
      const bool macro = n + 1 < head.size() && code.of(head[n + 1]) == "(";
      if (macro) {
        n += 2;  // the group's opener and closer stand side by side
        continue;
      }
      if (candidate != "final") name = std::string(candidate);
      break;
    }
  }
  return name;
}

// Reads the `private slots:` section of class `cls` that opens at `from`,
// noting the names of the slots declared in it; returns its end (the next
// access specifier or the class's closing brace). A run of over a thousand
// comments with no code reads as the file's end.
std::size_t read_slots(const Code& code, std::size_t from, const std::string& cls, QtTests& out) {
  std::size_t depth = 0;
  std::size_t at = from;
  for (;;) {
    bool complete = false;
    const Tokens t{code, code.tokens(at, 1024, &complete)};
    const std::size_t usable = complete || t.size() < 3 ? t.size() : t.size() - 2;
    for (std::size_t k = 0; k < usable; ++k) {
      if (t.punct(k, '(') || t.punct(k, '[') || t.punct(k, '{')) {
        if (depth == 0 && t.punct(k, '(') && k > 0 && !t.word(k - 1).empty()) {
          out.declared.push_back(cls + "::" + std::string(t.word(k - 1)));
        }
        ++depth;
      } else if (t.punct(k, ')') || t.punct(k, ']') || t.punct(k, '}')) {
        if (depth == 0) return t.t[k].begin;
        --depth;
      } else if (depth == 0 && one_of(t.word(k), kAccessWords) &&
                 ((t.punct(k + 1, ':') && !t.punct(k + 2, ':')) || t.is(k + 1, "slots") ||
                  t.is(k + 1, "Q_SLOTS"))) {
        return t.t[k].begin;
      }
    }
    if (complete || usable == 0) return code.text().size();
    at = t.t[usable].begin;
  }
}

// A test class's name as QtTest projects write them: TestQString,
// tst_QString, KFileUtilsTest, KNetworkMountsTestPaths.
bool is_test_class_name(std::string_view name) {
  return name.starts_with("tst_") || name.find("Test") != std::string_view::npos;
}

// The private slots of a QtTest test class, each section read once. In a
// QtTest file (one that names QTest, QtTest or QTEST_: an include, a
// QTEST_MAIN) every class with such a section is a test class; elsewhere
// (a header declaring the class for a .cpp that runs it) only a class
// whose name says "Test" (or starts with tst_) is.
QtTests read_qt_tests(const Code& code) {
  QtTests out;
  const std::string_view text = code.text();
  const bool qt_test_file = find_text(text, "QTest") != std::string_view::npos ||
                            find_text(text, "QtTest") != std::string_view::npos ||
                            find_text(text, "QTEST_") != std::string_view::npos;
  // A word of code starts at `at` (and ends after `size` bytes, if given).
  const auto word_at = [&](std::size_t at, std::size_t size) {
    return !(at > 0 && is_word_char(text[at - 1])) &&
           !(size > 0 && at + size < text.size() && is_word_char(text[at + size])) &&
           !code.in_span(at);
  };
  for (std::size_t at = find_text(text, "QTEST_"); at != std::string_view::npos;
       at = find_text(text, "QTEST_", at + 1)) {
    if (!word_at(at, 0)) continue;
    // QTEST_MAIN(C), QTEST_GUILESS_MAIN(ns::C): the class's own name.
    const Tokens m{code, code.tokens(at, 16)};
    if (!m.word(0).ends_with("MAIN") || !m.punct(1, '(')) continue;
    std::size_t k = 2;
    while (m.scope(k + 1) && !m.word(k + 3).empty()) k += 3;
    if (!m.word(k).empty() && m.punct(k + 1, ')')) out.main_named.emplace_back(m.word(k));
  }
  std::vector<std::size_t> marks;  // where "slots" or "Q_SLOTS" stands as a word of code
  for (const std::string_view slots : {std::string_view("slots"), std::string_view("Q_SLOTS")}) {
    for (std::size_t at = find_text(text, slots); at != std::string_view::npos;
         at = find_text(text, slots, at + 1)) {
      if (word_at(at, slots.size())) marks.push_back(at);
    }
  }
  std::sort(marks.begin(), marks.end());
  // A section is read to its end once: a mark inside one read already (in
  // brackets, where it ends nothing) is passed over.
  std::size_t read_to = 0;
  for (const std::size_t at : marks) {
    if (at < read_to) continue;
    const std::vector<Token> before = code.tokens_before(at, 1);
    if (before.size() != 1 || code.of(before[0]) != "private") continue;
    const Tokens after{code, code.tokens(at, 2)};
    if (!after.punct(1, ':')) continue;
    const Enclosure e = code.enclosure(at, 24);
    if (e.bracket != '{') continue;
    const std::string cls = class_name(code, e.head);
    if (cls.empty() || !(qt_test_file || is_test_class_name(cls))) continue;
    const std::size_t begin = after.t[1].end;
    read_to = read_slots(code, begin, cls, out);
    out.sections.emplace_back(begin, read_to);
    if (!holds(out.sectioned, cls)) out.sectioned.push_back(cls);
  }
  return out;
}

// A QtTest test: a private slot of a test class, declared or defined in its
// section (`void toUpper();`), or defined outside it (`void C::toUpper()`)
// when the section declares it, or, for a class this file names in
// QTEST_MAIN(C) but declares elsewhere, any `void C::name()`. Slots take no
// arguments. The fixtures and data functions are named as no tests.
void mark_qt_test(const Tokens& t, std::size_t decl, std::size_t name, Item& found) {
  const QtTests& qt = t.code.memo(read_qt_tests);
  if (qt.sections.empty() && qt.main_named.empty()) return;
  if (!(t.punct(name + 1, '(') && t.punct(name + 2, ')'))) return;
  const std::string_view fn = t.word(name);
  bool test = false;
  if (name >= 3 && t.scope(name - 2) && !t.word(name - 3).empty()) {
    const std::string_view cls = t.word(name - 3);
    test = holds(qt.declared, std::string(cls) + "::" + std::string(fn)) ||
           (holds(qt.main_named, cls) && !holds(qt.sectioned, cls) && t.is(decl, "void"));
  } else {
    const std::size_t at = t.t[0].begin;
    const auto past = std::upper_bound(
        qt.sections.begin(), qt.sections.end(), at,
        [](std::size_t a, const std::pair<std::size_t, std::size_t>& s) { return a < s.first; });
    test = past != qt.sections.begin() && at < std::prev(past)->second;
  }
  if (!test) return;
  if (one_of(fn, kQtFixtures) || fn.ends_with("_data")) {
    found.not_test = kQtNotTest;
  } else {
    found.kind = ItemKind::test;
  }
}

Item read_tokens(const Tokens& t, Scope scope) {
  const Code& code = t.code;
  if (t.size() == 0) return item(ItemKind::nothing, "");
  if (t.punct(0, '#')) {
    const std::string_view directive = t.word(1);
    if (directive == "define" && t.word(2) != "") {
      const bool function_like = t.punct(3, '(') && t.t[3].begin == t.t[2].end;
      return item(function_like ? ItemKind::type_like : ItemKind::variable,
                  "#define " + std::string(t.word(2)));
    }
    std::string label = "#";
    for (std::size_t k = 1; t.has(k) && k < 12 && !t.t[k].line_break_before; ++k) {
      if (k > 1 && t.t[k].begin > t.t[k - 1].end) label += ' ';
      label += code.of(t.t[k]).substr(0, 40);
    }
    return item(directive == "include" || directive == "include_next" || directive == "import"
                    ? ItemKind::import
                    : ItemKind::statement,
                label);
  }
  if (t.punct(0, '}')) return item(ItemKind::closing_brace, "}");
  if (scope == Scope::enum_ && !t.word(0).empty()) {
    return item(ItemKind::member, std::string(t.word(0)));
  }
  if (t.punct(0, '~') && t.word(1) != "") return read_declaration(t, 0);  // a destructor
  if (t.scope(0)) return read_declaration(t, 0);                          // ::ns::Type* f();
  if (t.t[0].kind != TokKind::word) return item(ItemKind::statement, t.statement(0));

  bool extern_block = false;
  const std::size_t i = skip_specifiers(t, extern_block);
  if (extern_block) return item(ItemKind::statement, t.label(i, i + 2));
  if (!t.has(i)) return item(ItemKind::statement, t.statement(0));
  const std::string_view w = t.word(i);
  if (w == "namespace") {
    std::size_t k = i + 1;
    while (t.has(k) && !t.punct(k, '{') && !t.punct(k, '=') && !t.punct(k, ';')) ++k;
    return item(ItemKind::type_like, t.label(i, k));
  }
  if (w == "using") {
    std::size_t k = i + 1;
    while (t.has(k) && !t.punct(k, ';') && !t.punct(k, '=')) ++k;
    if (t.punct(k, '=')) return item(ItemKind::type_like, t.label(i, k));
    return item(ItemKind::import, t.label(i, k));
  }
  if (w == "typedef") return item(ItemKind::type_like, typedef_label(t, i));
  if (w == "class" || w == "struct" || w == "union" || w == "enum" || w == "concept") {
    return read_type(t, i);
  }
  if (t.punct(i + 1, '(')) {
    // SECTION and SUBCASE take any name; the BDD words only a string.
    const bool section =
        (w == "SECTION" || w == "SUBCASE" || w == "DYNAMIC_SECTION") ||
        (one_of(w, kSectionMacros) && t.has(i + 2) && t.t[i + 2].kind == TokKind::literal);
    // Catch2's template test cases in all their forms: TEMPLATE_…TEST_CASE….
    const bool template_case =
        w.substr(0, 9) == "TEMPLATE_" && w.find("TEST_CASE") != std::string_view::npos;
    if (one_of(w, kTestMacros) || section || template_case) {
      const std::size_t close = t.past_group(i + 1);
      return item(ItemKind::test, t.label(i, close));
    }
    if (is_caps(w)) {
      std::size_t close = t.past_group(i + 1);
      // Catch2's benchmarks: BENCHMARK("…") { … }, BENCHMARK_ADVANCED("…")(meter) { … }.
      if (one_of(w, kBenchmarkMacros) && t.has(i + 2) && t.t[i + 2].kind == TokKind::literal) {
        const std::size_t body = t.punct(close, '(') ? t.past_group(close) : close;
        if (t.punct(body, '{')) return item(ItemKind::test, t.label(i, close));
      }
      // A macro that defines a function: MATCHER_P(IsEven, n, "") { … };
      // in a class, a constructor whose class is named in capitals
      // (`UDT(int v) : value(v) {}`) reads the same.
      if ((t.punct(close, '{') && scope != Scope::other) ||
          (scope == Scope::class_ && t.punct(close, ':') && !t.scope(close))) {
        return item(ItemKind::function, t.label(i, close));
      }
      // A deprecation or export macro before a declaration is part of it:
      // ABSL_DEPRECATED("…") inline void f(); on the declaration's line, or
      // on a line of its own when its arguments are none or strings (a
      // message); `Q_DECLARE_METATYPE(Foo)` alone on its line is a call.
      bool message_only = true;
      for (std::size_t k = i + 2; k + 1 < close; ++k) {
        if (t.t[k].kind != TokKind::literal && !t.punct(k, ',')) message_only = false;
      }
      const bool attached = t.has(close) && !t.t[close].line_break_before;
      if ((attached || message_only) && (!t.word(close).empty() || t.scope(close))) {
        bool ignored = false;
        const std::size_t from = skip_specifiers(t, ignored, close);
        if (!t.word(from).empty() || t.scope(from)) {
          Item declared = read_declaration(t, from);
          if (declared.kind == ItemKind::function || declared.kind == ItemKind::variable) {
            return declared;
          }
        }
      }
    }
  }
  if (one_of(w, kStatementWords)) return item(ItemKind::statement, t.statement(i));
  std::size_t name = kNone;
  Item declared = read_declaration(t, i, &name, scope != Scope::other);
  if (scope == Scope::class_ && declared.kind == ItemKind::variable)
    declared.kind = ItemKind::field;
  // A class body holds no calls: `Widget();` there declares a constructor.
  if (scope == Scope::class_ && declared.kind == ItemKind::statement && !t.word(i).empty() &&
      t.punct(i + 1, '(') && t.punct(t.past_group(i + 1), ';')) {
    return item(ItemKind::function, std::string(t.word(i)));
  }
  if (declared.kind == ItemKind::function && name != kNone) mark_qt_test(t, i, name, declared);
  return declared;
}

// Most items show what they are within a few tokens: read those first, and
// more only when the reading asked past them.
Item read_item(const Code& code, std::size_t at) {
  const Scope scope = scope_of(code, at);
  for (const std::size_t count : {std::size_t{24}, std::size_t{192}}) {
    bool complete = false;
    const Tokens t{code, code.tokens(at, count, &complete)};
    Item found = read_tokens(t, scope);
    if (!t.ran_out || complete || count == 192) return found;
  }
  return item(ItemKind::nothing, "");
}

// The strings from token k on (adjacent literals are one string), or nothing.
std::optional<std::string> title_at(const Tokens& t, std::size_t k) {
  constexpr LiteralForms kForms{.cpp_raw = true};
  std::optional<std::string> out = whole_literal(t, k, kForms);
  while (out && t.literal(++k)) {
    const std::optional<std::string> more = whole_literal(t, k, kForms);
    if (!more) return std::nullopt;
    *out += *more;
  }
  return out;
}

// The name `k` holds when it stands alone as a macro argument.
std::optional<std::string> argument_word(const Tokens& t, std::size_t k) {
  if (t.word(k).empty() || !(t.punct(k + 1, ',') || t.punct(k + 1, ')'))) return std::nullopt;
  return std::string(t.word(k));
}

// Names a test as its framework writes it into a JUnit report.
//   GoogleTest: TEST(Suite, Name) and TEST_F(Fixture, Name) run as
//     Suite.Name: scopes {"Suite"}, name "Name"; TEST_P, TYPED_TEST and
//     TYPED_TEST_P add instance prefixes or suffixes, so are parameterised.
//     Namespaces are no part of the name.
//   Catch2 and doctest: a case is its string, decoded (adjacent literals
//     joined, raw strings read): TEST_CASE("text") is "text", SCENARIO("x")
//     "Scenario: x"; the …_METHOD and _FIXTURE forms take the string after
//     the fixture; template cases add the type to the name, so are
//     parameterised. No scopes.
//   Boost.Test: a case is its first argument (after the fixture in
//     BOOST_DATA_TEST_CASE_F); data and template cases are parameterised.
//     Suites are opened by macros, not brackets, so they are left out.
//   QtTest: a test function is reported under its class: scopes {"Class"}
//     (from the class around the declaration, or `Class::` before the
//     definition's name), name the function; one with a `…_data` function
//     in the file runs once per data row, so is parameterised.
// Sections, benchmarks and a case titled by no plain string are left
// unnamed.
std::optional<TestName> name_qt_test(const Code& code, const Tokens& t) {
  const std::size_t name = declared_name(t);
  if (name == kNone) return std::nullopt;
  const std::string function(t.word(name));
  std::string cls;
  if (name >= 3 && t.scope(name - 2)) {
    cls = t.word(name - 3);
  } else {
    const Enclosure e = code.enclosure(t.t[0].begin, 16);
    if (e.bracket == '{') cls = class_name(code, e.head);
  }
  if (cls.empty()) return std::nullopt;
  const bool data = code.text().find(function + "_data") != std::string_view::npos;
  return TestName{{std::move(cls)}, function, data};
}

std::optional<TestName> name_test(const Code& code, std::size_t at) {
  const Tokens t{code, code.tokens(at, 48)};
  const std::string_view w = t.word(0);
  if (!t.punct(1, '(')) return name_qt_test(code, t);
  std::optional<std::string> name;
  std::vector<std::string> scopes;
  bool parameterised = false;
  if (w == "TEST" || w == "TEST_F" || w == "TEST_P" || w == "TYPED_TEST" || w == "TYPED_TEST_P") {
    const std::optional<std::string> suite = argument_word(t, 2);
    if (!suite || !t.punct(3, ',')) return std::nullopt;
    name = argument_word(t, 4);
    scopes.push_back(*suite);
    parameterised = w != "TEST" && w != "TEST_F";
  } else if (w == "TEST_CASE" || w == "SCENARIO") {
    name = title_at(t, 2);
  } else if (w == "TEST_CASE_METHOD" || w == "TEST_CASE_FIXTURE" || w == "SCENARIO_METHOD") {
    if (argument_word(t, 2) && t.punct(3, ',')) name = title_at(t, 4);
  } else if (w == "TEST_CASE_TEMPLATE" || starts(w, "TEMPLATE_")) {
    const bool fixture = w.find("METHOD") != std::string_view::npos;
    if (!fixture || (argument_word(t, 2) && t.punct(3, ','))) name = title_at(t, fixture ? 4 : 2);
    parameterised = true;
  } else if (w == "BOOST_DATA_TEST_CASE_F") {
    if (argument_word(t, 2) && t.punct(3, ',')) name = argument_word(t, 4);
    parameterised = true;
  } else if (starts(w, "BOOST_") && w != "BOOST_PARAM_TEST_CASE") {
    name = argument_word(t, 2);
    parameterised = w.find("DATA") != std::string_view::npos || w.ends_with("_TEMPLATE");
  }
  if (!name || name->empty()) return std::nullopt;
  if (starts(w, "SCENARIO")) *name = "Scenario: " + *name;
  return TestName{std::move(scopes), std::move(*name), parameterised};
}

constexpr LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .wording =
        {
            .test_name = "a test such as TEST(…) or TEST_CASE(…)",
            .not_test_hint = "which is not a test such as TEST(…) or TEST_CASE(…)",
            .doc_hint =
                "doc tags belong in a doc comment (///, //!, /** */, /*! */) attached to an item, "
                "a @file block or a Markdown heading",
        },
    .name_test = name_test,
    .directive_lines = true,
};

std::vector<Verdict> judge_c_cpp(const GrammarInput& input) {
  return judge_items(input, kRules);
}

// The row: its files, comments and literals.
constexpr std::array<std::string_view, 12> kCExt = {".c",  ".h",   ".cc",  ".cpp", ".cxx", ".hpp",
                                                    ".hh", ".hxx", ".c++", ".h++", ".ipp", ".inl"};
constexpr std::array<std::string_view, 4> kCCharPrefixes = {"L", "u", "U", "u8"};
constexpr Quote kCChar{.open = "'",
                       .close = "'",
                       .multiline = false,
                       .not_after_word = true,
                       .prefixes = kCCharPrefixes};
constexpr std::array<Quote, 3> kCQuotes = {Quote{.kind = QuoteKind::cpp_raw}, forms::kDouble,
                                           kCChar};

}  // namespace
}  // namespace vouchline::grammar

namespace vouchline {

constexpr Language kCLanguage = {
    .name = "C/C++",
    .extensions = grammar::kCExt,
    .syntax = {.block_comments = forms::kSlashStar,
               .line_comments = forms::kSlashSlash,
               .line_comment_splices = true,
               .quotes = grammar::kCQuotes},
    .grammar = grammar::judge_c_cpp,
    .any_case = true,
    .tests =
        "TEST(...), TEST_F(...), TEST_CASE(...), BOOST_AUTO_TEST_CASE(...) and the other "
        "test macros of GoogleTest, Catch2, doctest and Boost.Test"};

}  // namespace vouchline
