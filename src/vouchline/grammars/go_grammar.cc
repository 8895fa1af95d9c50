// Go: what a tag lands on, read from the code after it. Go has no attributes
// or decorators, so nothing but comments stands between a tag and its item.
// Any comment directly above a declaration is its doc comment, as godoc reads
// it (struct fields, interface methods and the specs of a group included),
// and the comment directly above `package` is the package's. Tests are what
// `go test` runs: TestXxx, BenchmarkXxx, FuzzXxx, ExampleXxx, t.Run
// subtests, and Ginkgo's specs and containers.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/grammars/grammars.h"
#include "vouchline/grammars/item_grammar.h"
#include "vouchline/grammars/test_name.h"
#include "vouchline/grammars/token_reader.h"

namespace vouchline::grammar {

namespace {

CommentKind comment_kind(std::string_view) {
  return CommentKind::item_doc;
}

std::size_t skip_prefix(const Code&, std::size_t at, std::size_t, bool&) {
  return at;
}

constexpr std::array<std::string_view, 4> kTestPrefixes = {"Test", "Benchmark", "Fuzz", "Example"};
// Why a name that starts with a test prefix is no test, for each prefix.
constexpr std::array<std::string_view, 4> kLowerCaseAfterPrefix = {
    "which is not a test: a lower-case letter follows `Test` in its name, so `go test` does not "
    "run it",
    "which is not a benchmark: a lower-case letter follows `Benchmark` in its name, so `go test` "
    "does not run it",
    "which is not a fuzz target: a lower-case letter follows `Fuzz` in its name, so `go test` "
    "does not run it",
    "which is not an example: a lower-case letter follows `Example` in its name, so `go test` "
    "does not run it"};
constexpr std::string_view kTestMain =
    "which is not a test: TestMain is the package's test setup hook, which runs the tests";

// TestXxx, BenchmarkXxx, FuzzXxx, ExampleXxx: the prefix alone, or followed
// by anything but a lower-case letter, as `go test` finds them. TestMain is
// the package's setup hook. Sets `why_not` for a name that only looks like
// a test's.
bool is_test_name(std::string_view name, std::string_view* why_not) {
  if (name == "TestMain") {
    *why_not = kTestMain;
    return false;
  }
  for (std::size_t p = 0; p < kTestPrefixes.size(); ++p) {
    const std::string_view prefix = kTestPrefixes[p];
    if (!starts(name, prefix)) continue;
    if (name.size() == prefix.size()) return true;
    const char next = name[prefix.size()];
    if (!(next >= 'a' && next <= 'z')) return true;
    *why_not = kLowerCaseAfterPrefix[p];
  }
  return false;
}

// Ginkgo's spec and container nodes, also in their focused (F), pending (P)
// and excluded (X) forms; setup nodes such as BeforeEach are not among them.
constexpr std::array<std::string_view, 8> kGinkgoNodes = {
    "Describe", "Context", "When", "It", "Specify", "DescribeTable", "DescribeTableSubtree",
    "Entry"};

bool is_ginkgo_node(std::string_view name) {
  if (one_of(name, kGinkgoNodes)) return true;
  return name.size() > 1 && (name[0] == 'F' || name[0] == 'P' || name[0] == 'X') &&
         one_of(name.substr(1), kGinkgoNodes);
}

// The names of testing.T, testing.B and testing.TB as Go code writes them.
constexpr std::array<std::string_view, 3> kTestingReceivers = {"t", "b", "tb"};

struct Reader : TokenReader {
  // The top-level commas of the call whose "(" is at `open`, up to three,
  // and whether its ")" was read.
  std::vector<std::size_t> commas(std::size_t open, bool* closed) const {
    std::vector<std::size_t> out;
    std::size_t depth = 0;
    *closed = false;
    for (std::size_t k = open; k < t.size(); ++k) {
      if (punct(k, '(') || punct(k, '[') || punct(k, '{')) ++depth;
      if ((punct(k, ')') || punct(k, ']') || punct(k, '}')) && --depth == 0) {
        *closed = true;
        return out;
      }
      if (depth == 1 && punct(k, ',') && out.size() < 3) out.push_back(k);
    }
    return out;
  }
};

// A member of a struct: named fields (`a, b int`, a tag after the type) or
// an embedded type (`sync.Mutex`, `*Base`, `List[T]`).
Item read_field(const Reader& r) {
  std::size_t k = 0;
  while (!r.word(k).empty() && r.punct(k + 1, ',')) k += 2;
  const bool named = !r.word(k).empty() && k + 1 < r.t.size() && !r.t[k + 1].line_break_before &&
                     !r.punct(k + 1, '.') && !r.literal(k + 1) && !r.punct(k + 1, '}') &&
                     !r.punct(k + 1, ';') && !(r.punct(k + 1, '[') && r.attached(k + 1));
  if (named) return item(ItemKind::field, r.line(0, k + 1), k > 0 ? "the fields" : "");
  return item(ItemKind::field, r.line(0, 8, "`;}"), "the embedded field");
}

// A member of an interface: a method, an embedded interface, or a type set.
Item read_interface_member(const Reader& r) {
  if (!r.word(0).empty() && r.punct(1, '(')) {
    return item(ItemKind::function, std::string(r.word(0)), "the interface method");
  }
  for (std::size_t k = 0; k < r.t.size() && !(k > 0 && r.t[k].line_break_before); ++k) {
    if (r.punct(k, '|') || r.punct(k, '~')) {
      return item(ItemKind::variable, r.line(0, 8, ";}"), "the type set");
    }
  }
  return item(ItemKind::variable, r.line(0, 8, ";}"), "the embedded interface");
}

// A spec inside a `var (…)`, `const (…)`, `type (…)` or `import (…)` group.
Item read_spec(const Reader& r, std::string_view group) {
  if (group == "import") return item(ItemKind::import, r.line(0, 3, ";"), "the import");
  if (group == "type") return item(ItemKind::type_like, r.line(0, 1), "the type");
  std::size_t k = 0;
  while (!r.word(k).empty() && r.punct(k + 1, ',')) k += 2;
  if (r.word(k).empty()) return item(ItemKind::statement, r.line(0, 6, "{"));
  const bool several = k > 0;
  if (group == "const") {
    return item(ItemKind::variable, r.line(0, k + 1), several ? "the constants" : "the constant");
  }
  return item(ItemKind::variable, r.line(0, k + 1), several ? "the variables" : "the variable");
}

// A subtest: X.Run(name, f) with two arguments, the second a function
// literal or X one of testing's usual names (t, b, tb), whatever the name
// expression (a string, tt.name, fmt.Sprintf(…)).
bool is_subtest(const Reader& r) {
  if (r.word(0).empty() || !r.punct(1, '.') || !r.is(2, "Run") || !r.punct(3, '(')) return false;
  bool closed = false;
  const std::vector<std::size_t> commas = r.commas(3, &closed);
  const bool testing = one_of(r.word(0), kTestingReceivers);
  if (!closed) return testing || (commas.size() == 1 && r.is(commas[0] + 1, "func"));
  return commas.size() == 1 && (testing || r.is(commas[0] + 1, "func"));
}

// Whether the file imports Ginkgo (v1 or v2, dot-imported or not).
bool imports_ginkgo(const Code& code) {
  return find_text(code.text(), "\"github.com/onsi/ginkgo") != std::string_view::npos;
}

// A Ginkgo node in a file that imports Ginkgo, whatever its description:
// Describe("…", func() {…}), It(fmt.Sprint(…), …), Entry(nil, …), also as
// `var _ = Describe(…)` and qualified `ginkgo.It(…)`.
bool is_ginkgo_spec(const Reader& r, std::size_t* name) {
  std::size_t k = 0;
  if (r.is(0, "var") && r.is(1, "_") && r.punct(2, '=')) k = 3;
  if (r.is(k, "ginkgo") && r.punct(k + 1, '.')) k += 2;
  *name = k;
  return is_ginkgo_node(r.word(k)) && r.punct(k + 1, '(') && r.code.memo(imports_ginkgo);
}

Item read_item(const Code& code, std::size_t at) {
  const Reader r{{code, code.tokens(at, 64)}};
  if (r.t.empty()) return item(ItemKind::nothing, "");
  if (r.punct(0, '}')) return item(ItemKind::closing_brace, "}");
  // What encloses the code: a struct's or interface's body, or a group.
  const Enclosure around = code.enclosure(at, 1);
  if (!around.head.empty() && around.head.back().kind == TokKind::word && !r.punct(0, ')')) {
    const std::string_view opener = code.of(around.head.back());
    if (around.bracket == '{' && opener == "struct") return read_field(r);
    if (around.bracket == '{' && opener == "interface") return read_interface_member(r);
    if (around.bracket == '(' &&
        (opener == "var" || opener == "const" || opener == "type" || opener == "import")) {
      return read_spec(r, opener);
    }
  }
  if (r.is(0, "package")) return item(ItemKind::package, r.line(0, 2));
  if (r.is(0, "import")) return item(ItemKind::import, r.line(0, 6));
  if (r.is(0, "type")) return item(ItemKind::type_like, r.line(0, 2, "[="));
  if (std::size_t name = 0; is_ginkgo_spec(r, &name)) {
    return item(ItemKind::test, r.line(name, 3, ","));
  }
  if (r.is(0, "var") || r.is(0, "const")) return item(ItemKind::variable, r.line(0, 2, "=("));
  if (r.is(0, "func")) {
    std::size_t k = 1;
    if (r.punct(k, '(')) k = r.past_group(k);  // a method's receiver
    if (!r.word(k).empty()) {
      std::string_view why_not;
      const bool test = is_test_name(r.word(k), &why_not);
      Item found = item(test ? ItemKind::test : ItemKind::function, r.line(0, k + 1));
      found.not_test = why_not;
      return found;
    }
    return item(ItemKind::statement, r.line(0, 6, "{"));
  }
  if (is_subtest(r)) {
    // The call up to its name argument: `t.Run(tt.name, …)`.
    bool closed = false;
    const std::vector<std::size_t> commas = r.commas(3, &closed);
    if (commas.empty()) return item(ItemKind::test, r.line(0, 20));
    const std::span<const Token> call(r.t.data(), commas[0]);
    return item(ItemKind::test, joined(code, call, 0, 20, "") + ", …)");
  }
  return item(ItemKind::statement, r.line(0, 6, "{"));
}

// The name of a function whose body opens at the enclosure `e` (`func
// TestX(t *testing.T) {`): "func" for a function literal, empty when `e` is
// no function's body.
std::string_view function_of(const Code& code, const Enclosure& e) {
  const std::vector<Token>& h = e.head;
  const auto punct = [&](std::size_t k, char c) {
    return h[k].kind == TokKind::punct && code.of(h[k])[0] == c;
  };
  const std::size_t n = h.size();
  if (n < 3 || !punct(n - 1, ')') || !punct(n - 2, '(') || h[n - 3].kind != TokKind::word) {
    return {};
  }
  const std::string_view w = code.of(h[n - 3]);
  if (w == "func") return w;
  if (n >= 4 && h[n - 4].kind == TokKind::word && code.of(h[n - 4]) == "func") return w;
  return {};
}

// Names a test as `go test` writes it into a JUnit report: a test function
// by its name (TestX, BenchmarkX, FuzzX, ExampleX); a t.Run subtest by its
// string as written (the runner puts "_" for spaces; whoever matches the
// report does the same), with the test function and the strings of the
// subtests around it as scopes, outermost first. A subtest named by an
// expression, or one inside a subtest so named, is parameterised under the
// nearest test around it that is named for certain (the test function's
// name and no scopes, when that is the function); one run in a loop is
// parameterised (the runner numbers repeated names). The package is the report's
// classname, so it is no scope. Methods (run by a suite under another
// test's name) and Ginkgo nodes are left unnamed.
std::optional<TestName> name_test(const Code& code, std::size_t at) {
  const Reader r{{code, code.tokens(at, 8)}};
  if (r.is(0, "func")) {
    if (r.word(1).empty() || code.enclosure(at, 0).bracket != 0) return std::nullopt;
    return TestName{{}, std::string(r.word(1))};
  }
  constexpr LiteralForms kForms{.backtick_raw = true};
  if (!r.is(2, "Run") || !r.punct(3, '(')) return std::nullopt;
  // The subtests' names from this one outwards; nothing for one named by an
  // expression.
  std::vector<std::optional<std::string>> names;
  names.push_back(r.punct(5, ',') ? whole_literal(r, 4, kForms) : std::nullopt);
  bool looped = false;
  for (std::size_t pos = at;;) {
    const Enclosure body = code.enclosure(pos, 10);
    if (body.bracket != '{') return std::nullopt;
    const std::string_view function = function_of(code, body);
    if (function.empty()) {
      // A block inside the test: a loop runs its subtests again and again.
      for (const Token& k : body.head) {
        if (k.kind == TokKind::word && code.of(k) == "for") looped = true;
      }
      pos = body.open;
      continue;
    }
    if (function != "func") {
      if (code.enclosure(body.open, 0).bracket != 0) return std::nullopt;
      names.emplace_back(function);
      break;
    }
    // A function literal: the second argument of an enclosing X.Run(…).
    const Enclosure call = code.enclosure(body.open, 3);
    const std::vector<Token>& h = call.head;
    if (call.bracket != '(' || h.size() < 3 || code.of(h.back()) != "Run" ||
        code.of(h[h.size() - 2]) != ".") {
      return std::nullopt;
    }
    const Reader args{{code, code.tokens(call.open + 1, 2)}};
    names.push_back(args.punct(1, ',') ? whole_literal(args, 0, kForms) : std::nullopt);
    pos = call.open;
  }
  // From the test function inwards, up to the first name not known: the
  // last known one names the test, parameterised when any is unknown.
  TestName out;
  out.parameterised = looped;
  for (auto n = names.rbegin(); n != names.rend(); ++n) {
    if (!*n) {
      out.parameterised = true;
      break;
    }
    if (!out.name.empty()) out.scopes.push_back(std::move(out.name));
    out.name = std::move(**n);
  }
  return out;
}

constexpr LanguageRules kRules{
    .comment_kind = comment_kind,
    .skip_prefix = skip_prefix,
    .read_item = read_item,
    .wording =
        {
            .test_name =
                "a test (func TestXxx, BenchmarkXxx, FuzzXxx or ExampleXxx, a t.Run subtest, or a "
                "Ginkgo It, Describe, Context or Entry)",
            .not_test_hint = "which is not a test: its name does not start with Test, Benchmark, "
                             "Fuzz or Example",
            .doc_hint = "",
        },
    .name_test = name_test,
};

std::vector<Verdict> judge_go(const GrammarInput& input) {
  return judge_items(input, kRules);
}

// The row: its files, comments and literals.
constexpr std::array<std::string_view, 1> kGoExt = {".go"};
constexpr std::array<Quote, 3> kGoQuotes = {Quote{.open = "`", .close = "`", .escape = 0},
                                            forms::kDouble, forms::kSingle};

}  // namespace
}  // namespace vouchline::grammar

namespace vouchline {

constexpr Language kGoLanguage = {
    .name = "Go",
    .extensions = grammar::kGoExt,
    .syntax = forms::slash_comments(grammar::kGoQuotes),
    .grammar = grammar::judge_go,
    .tests = "func TestXxx, BenchmarkXxx, FuzzXxx or ExampleXxx, and t.Run subtests"};

}  // namespace vouchline
