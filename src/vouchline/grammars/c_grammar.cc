// C and C++: what a tag lands on, read from the code after it.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"
#include "vouchline/lexer.h"

namespace vouchline {

namespace {

using grammar::Code;
using grammar::CommentKind;
using grammar::Item;
using grammar::ItemKind;
using grammar::one_of;
using grammar::starts;
using grammar::Token;
using grammar::TokKind;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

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
  const bool doc = (starts(c, "///") && !starts(c, "////")) || starts(c, "//!") ||
                   (starts(c, "/**") && !starts(c, "/**/") && !starts(c, "/***")) ||
                   starts(c, "/*!");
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

// The tokens of a piece of code with the questions the reader asks of them.
struct Tokens {
  const Code& code;
  std::vector<Token> t;

  mutable bool ran_out = false;  // a question went past the last token

  std::size_t size() const { return t.size(); }
  // Whether token k exists; asking past the end is noted.
  bool has(std::size_t k) const {
    if (k < t.size()) return true;
    ran_out = true;
    return false;
  }
  std::string_view word(std::size_t k) const {
    return has(k) && t[k].kind == TokKind::word ? code.of(t[k]) : std::string_view{};
  }
  bool is(std::size_t k, std::string_view w) const { return !w.empty() && word(k) == w; }
  bool punct(std::size_t k, char c) const {
    return has(k) && t[k].kind == TokKind::punct && code.text()[t[k].begin] == c;
  }
  // "::" at k.
  bool scope(std::size_t k) const {
    return punct(k, ':') && punct(k + 1, ':') && t[k + 1].begin == t[k].end;
  }
  // Past the bracket group opening at k, or the end of the tokens.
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
  // Past the angle brackets opening at k; groups inside are passed whole.
  std::size_t past_angles(std::size_t k) const {
    std::size_t depth = 0;
    while (has(k)) {
      if (punct(k, '(') || punct(k, '[')) {
        k = past_group(k);
        continue;
      }
      if (punct(k, '<')) ++depth;
      if (punct(k, '>') && --depth == 0) return k + 1;
      if (punct(k, ';') || punct(k, '{') || punct(k, '}')) return k;
      ++k;
    }
    return t.size();
  }
  // A statement as the message shows it: up to 8 tokens from `from`, ending
  // before ";" or "{" or a line break.
  std::string statement(std::size_t from) const {
    std::size_t to = from + 1;
    while (has(to) && to < from + 8 && !t[to].line_break_before && !punct(to, ';') &&
           !punct(to, '{')) {
      ++to;
    }
    return label(from, to);
  }
  // The tokens [from, to) with the source's spacing collapsed, at most the
  // last 12 of them; line breaks count as spacing.
  std::string label(std::size_t from, std::size_t to) const {
    to = std::min(to, t.size());
    from = std::max(from, to > 12 ? to - 12 : 0);
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
      if (k > from && t[k].begin > t[k - 1].end) out += ' ';
      std::string_view w = code.of(t[k]);
      out.append(w.substr(0, std::min<std::size_t>(40, w.find_first_of("\r\n"))));
    }
    return out;
  }
};

Item item(ItemKind kind, std::string label) {
  return Item{kind, std::move(label), 0};
}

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
std::size_t skip_specifiers(const Tokens& t, bool& extern_block) {
  std::size_t i = 0;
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

// class, struct, union, enum or concept at i: a definition or forward
// declaration is a type; `struct stat st;` a variable; `struct S *f(void)` a
// function, read as any declaration.
Item read_declaration(const Tokens& t, std::size_t i);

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

Item read_declaration(const Tokens& t, std::size_t i) {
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
      if (angle == 0 && t.is(k, "operator")) {
        if (t.punct(k + 1, '(') && t.punct(k + 2, ')')) k += 2;
        while (t.has(k + 1) && !t.punct(k + 1, '(') && !t.punct(k + 1, ';')) ++k;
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
    const std::size_t close = t.past_group(k);
    if (type_words == 0) {
      const bool destructor = name > i && t.punct(name - 1, '~');
      if (is_caps(t.word(name)) && !destructor) {
        return item(ItemKind::macro_call, std::string(t.word(name)));
      }
      const bool defines =
          t.has(close) && (t.punct(close, '{') || (t.punct(close, ':') && !t.scope(close)) ||
                           one_of(t.word(close), kAfterSignature) || t.punct(close, '='));
      const bool declares =
          t.has(close) && t.punct(close, ';') && declares_parameters(t, k, close - 1);
      if (destructor || defines || declares) return item(ItemKind::function, head);
      return item(ItemKind::statement, t.statement(i));
    }
    // Direct initialisation, or a pointer to a function: a variable.
    const bool initialises =
        t.has(k + 1) && (t.t[k + 1].kind == TokKind::literal ||
                         (t.t[k + 1].kind == TokKind::word &&
                          std::isdigit(static_cast<unsigned char>(t.code.of(t.t[k + 1])[0]))));
    const bool pointer = t.punct(k + 1, '*') || t.punct(k + 1, '&') || t.punct(k + 1, '^');
    if (initialises || pointer) return item(ItemKind::variable, head);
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

Item read_tokens(const Tokens& t) {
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
  if (t.punct(0, '~') && t.word(1) != "") return read_declaration(t, 0);  // a destructor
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
  }
  if (one_of(w, kStatementWords)) return item(ItemKind::statement, t.statement(i));
  return read_declaration(t, i);
}

// Most items show what they are within a few tokens: read those first, and
// more only when the reading asked past them.
Item read_item(const Code& code, std::size_t at) {
  for (const std::size_t count : {std::size_t{24}, std::size_t{192}}) {
    bool complete = false;
    const Tokens t{code, code.tokens(at, count, &complete)};
    Item found = read_tokens(t);
    if (!t.ran_out || complete || count == 192) return found;
  }
  return item(ItemKind::nothing, "");
}

constexpr grammar::LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .test_name = "a test such as TEST(…) or TEST_CASE(…)",
    .not_test_hint = "which is not a test such as TEST(…) or TEST_CASE(…)",
    .doc_hint =
        "doc tags belong in a doc comment (///, //!, /** */, /*! */) attached to an item, "
        "a @file block or a Markdown heading",
};

}  // namespace

std::vector<Verdict> judge_c_cpp(const GrammarInput& input) {
  return grammar::judge_items(input, kRules);
}

}  // namespace vouchline
