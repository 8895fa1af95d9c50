// Throughput of the scanners on large synthetic files in every judged
// language (Rust with strings, raw strings, attributes and nested comments;
// Markdown with headings, fenced code, inline code and comments; the others
// through their grammars), each with a judged tag every few lines and with
// only a few tags; and of the requirement readers on a Markdown file and a
// ReqIF export of 50,000 requirements each.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "reqif_text.h"
#include "vouchline/lex/tags.h"
#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"
#include "vouchline/sources/markdown_requirements.h"
#include "vouchline/sources/reqif.h"

namespace {

constexpr std::string_view kRustChunk =
    "/// Adds things.\n"
    "/// [doc->REQ-B-002]\n"
    "// [impl->REQ-A-001]\n"
    "#[inline]\n"
    "pub(crate) fn add<'a>(x: &'a str, y: u32) -> u32 {\n"
    "    let s = \"// [impl->NOT-A-TAG] \\\" escaped\";\n"
    "    let r = r#\"raw \" [unit->NOT] \"#;\n"
    "    let c = '\\n'; /* block /* nested */ comment */\n"
    "    y + s.len() as u32 + r.len() as u32 + c as u32\n"
    "}\n"
    "\n"
    "// [unit->REQ-A-001]\n"
    "#[tokio::test(flavor = \"multi_thread\")]\n"
    "async fn adds() {\n"
    "    assert_eq!(add(\"a\", 1), 2);\n"
    "}\n"
    "\n"
    "// [unit->REQ-A-002]\n"
    "const DRIFTED: usize = 3;\n\n";

std::string rust_source(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + kRustChunk.size());
  while (text.size() < bytes) text += kRustChunk;
  return text;
}

constexpr std::string_view kMarkdownChunk =
    "<!-- [doc->REQ-A-001] -->\n"
    "# A heading\n"
    "\n"
    "Prose with `inline <!-- [doc->NOT] --> code` and a [link](http://x).\n"
    "<!-- [unit->REQ-A-002] -->\n"
    "More prose.\n"
    "\n"
    "```rust\n"
    "// <!-- [doc->NOT] -->\n"
    "fn f() {}\n"
    "```\n"
    "\n"
    "- a list item\n"
    "- another\n"
    "\n"
    "Setext title\n"
    "------------\n\n";

void scan(benchmark::State& state, std::string_view path, const std::string& text) {
  const vouchline::Language& language = *vouchline::language_for_path(path);
  std::size_t tags = 0;
  for (auto _ : state) {
    vouchline::FileScan result = vouchline::scan_file(language, text, vouchline::PlacementRules{});
    tags = result.tags.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["tags"] = static_cast<double>(tags);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// Python through its grammar: trailing tags, decorated tests, a misplaced tag.
constexpr std::string_view kPythonChunk =
    "def f(x):  # [impl->REQ-A-001]\n"
    "    s = '''# [impl->NOT]'''\n"
    "    return f\"{x} # not\" + r'\\d+'\n\n"
    "# [unit->REQ-A-001]\n"
    "@pytest.mark.parametrize(\n    \"x\",\n    [1, 2],\n)\n"
    "def test_f(x):\n    assert f(x)\n\n"
    "# [unit->REQ-A-002]\nLIMIT = 3\n\n";

// C++ through its grammar: templates, attributes, test macros, methods,
// preprocessor lines, trailing and misplaced tags.
constexpr std::string_view kCppChunk =
    "/// Adds things.\n"
    "/// [doc->REQ-B-002]\n"
    "// [impl->REQ-A-001]\n"
    "template <typename T, typename = std::enable_if_t<(sizeof(T) > 1)>>\n"
    "[[nodiscard]] constexpr T add(const T& x, std::size_t y) noexcept {\n"
    "  const char* s = \"// [impl->NOT-A-TAG] \\\" escaped\";\n"
    "  const char* r = R\"x( [unit->NOT] )x\"; /* block */\n"
    "  return x + static_cast<T>(y + std::strlen(s) + std::strlen(r));\n"
    "}\n"
    "\n"
    "class Widget : public Base {\n"
    " public:\n"
    "  // [impl->REQ-A-003]\n"
    "  explicit Widget(int w) : w_(w) {}  // [impl->REQ-A-003]\n"
    "  int w_ = 0;\n"
    "};\n"
    "\n"
    "// [unit->REQ-A-001]\n"
    "#if defined(HAS_GTEST)\n"
    "TEST(Adder, Adds) {\n"
    "  EXPECT_EQ(add(1, 2u), 3);\n"
    "}\n"
    "#endif\n"
    "\n"
    "// [unit->REQ-A-002]\n"
    "static const int kDrifted = 3;\n\n";

// Go through its grammar: doc comments, methods, tests, subtests, raw strings.
constexpr std::string_view kGoChunk =
    "// Login checks a password.\n"
    "// [doc->REQ-B-002]\n"
    "// [impl->REQ-A-001]\n"
    "func (s *Server) Login(ctx context.Context, user string) (bool, error) {\n"
    "\tq := `SELECT // [impl->NOT] FROM users`\n"
    "\treturn len(q) > 0 && user != \"/* [unit->NOT] */\", nil // done\n"
    "}\n"
    "\n"
    "// [unit->REQ-A-001]\n"
    "func TestLogin(t *testing.T) {\n"
    "\t// [unit->REQ-A-002]\n"
    "\tt.Run(\"empty user\", func(t *testing.T) {})\n"
    "}\n"
    "\n"
    "// [unit->REQ-A-002]\n"
    "var drifted = 3\n\n";

// Java through its grammar: Javadoc, annotations with arguments, tests.
constexpr std::string_view kJavaChunk =
    "  /**\n   * Logs a user in.\n   * [doc->REQ-B-002]\n   */\n"
    "  // [impl->REQ-A-001]\n"
    "  public <T extends Comparable<T>> boolean login(String user, List<T> roles) {\n"
    "    String q = \"// [impl->NOT] \\\" /* */\";\n"
    "    return user != null && q.length() > roles.size(); /* block */\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-001]\n"
    "  @ParameterizedTest(name = \"{0}\")\n"
    "  @CsvSource({\n      \"a, 1\",\n      \"b, 2\"\n  })\n"
    "  void logsIn(String user, int n) {\n"
    "    assertTrue(login(user, List.of()));\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-002]\n"
    "  private static final int DRIFTED = 3;\n\n";

// C# through its grammar: attributes over lines, test methods, properties.
constexpr std::string_view kCSharpChunk =
    "    /// <summary>Logs a user in.</summary>\n"
    "    /// [doc->REQ-B-002]\n"
    "    // [impl->REQ-A-001]\n"
    "    [Obsolete(\"use LoginAsync\",\n              false)]\n"
    "    public async Task<Result<User>> LoginAsync(string user, CancellationToken ct)\n"
    "    {\n"
    "        var q = @\"SELECT // [impl->NOT] FROM users\";\n"
    "        return await Run(q, \"/* [unit->NOT] */\", ct); // done\n"
    "    }\n"
    "\n"
    "    // [unit->REQ-A-001]\n"
    "    [Theory, Trait(\"kind\", \"fast\")]\n"
    "    [InlineData(\"a\")]\n"
    "    public void RejectsEmpty(string user) { }\n"
    "\n"
    "    // [unit->REQ-A-002]\n"
    "    public int Drifted { get; set; }\n\n";

// TypeScript through its grammar: decorators, arrow functions, test calls,
// template literals and JSX.
constexpr std::string_view kTypeScriptChunk =
    "/**\n"
    " * Logs a user in. [doc->REQ-B-002]\n"
    " */\n"
    "// [impl->REQ-A-001]\n"
    "export const login = async (user: string): Promise<boolean> => {\n"
    "  const q = `SELECT // [impl->NOT] ${user} FROM users`;\n"
    "  return q.length > 0 && user !== '/* [unit->NOT] */'; // done\n"
    "};\n"
    "\n"
    "// [unit->REQ-A-001]\n"
    "test.each([[1, 2]])('adds %i', (a, b) => {\n"
    "  render(<Login onSubmit={() => login('a')} />);\n"
    "});\n"
    "\n"
    "// [unit->REQ-A-002]\n"
    "const drifted = 3;\n\n";
// Swift through its grammar: doc comments, attributes with arguments,
// swift-testing and XCTest tests.
constexpr std::string_view kSwiftChunk =
    "  /// Logs a user in.\n  /// [doc->REQ-B-002]\n"
    "  // [impl->REQ-A-001]\n"
    "  @discardableResult\n"
    "  public func login<T: Codable>(user: String, roles: [T]) async throws -> Bool {\n"
    "    let q = \"// [impl->NOT] \\\" /* */\"\n"
    "    return !user.isEmpty && q.count > roles.count /* block */\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-001]\n"
    "  @Test(\"logs in\", .tags(.fast),\n        arguments: [1, 2])\n"
    "  func logsIn(n: Int) async throws {\n"
    "    #expect(try await login(user: \"u\", roles: [Int]()))\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-001]\n  func testLogin() throws {}\n\n"
    "  // [unit->REQ-A-002]\n"
    "  private static let drifted = 3\n\n";

// Scala through its grammar: Scaladoc, annotations, test statements.
constexpr std::string_view kScalaChunk =
    "  /**\n   * Logs a user in.\n   * [doc->REQ-B-002]\n   */\n"
    "  // [impl->REQ-A-001]\n"
    "  private[app] def login[T <: AnyRef](user: String, roles: List[T]): Boolean = {\n"
    "    val q = \"// [impl->NOT] \\\" /* */\"\n"
    "    user.nonEmpty && q.length > roles.size /* block */\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-001]\n"
    "  test(\"logs in\".tag(Slow)) {\n"
    "    assert(login(\"u\", Nil))\n"
    "  }\n"
    "\n"
    "  // [unit->REQ-A-001]\n  \"login\" should \"reject empty\" in {}\n\n"
    "  // [unit->REQ-A-002]\n"
    "  private final val drifted = 3\n\n";

// A language's benchmark text: `chunk` over and over between `head` and
// `tail`, in a file named `path`.
struct LanguageText {
  std::string_view name;
  std::string_view path;
  std::string_view head;
  std::string_view chunk;
  std::string_view tail;
};

constexpr LanguageText kLanguageTexts[] = {
    {"Rust", "src/lib.rs", "", kRustChunk, ""},
    {"Markdown", "docs/a.md", "", kMarkdownChunk, ""},
    {"Python", "tool.py", "", kPythonChunk, ""},
    {"Cpp", "src/widget.cc", "", kCppChunk, ""},
    {"Go", "auth/login_test.go", "", kGoChunk, ""},
    {"Java", "src/test/java/LoginTest.java", "class LoginTest {\n", kJavaChunk, "}\n"},
    {"CSharp", "Tests/LoginTests.cs", "", kCSharpChunk, ""},
    {"TypeScript", "src/login.test.tsx", "", kTypeScriptChunk, ""},
    {"Swift", "Tests/LoginTests.swift", "final class LoginTests: XCTestCase {\n", kSwiftChunk,
     "}\n"},
    {"Scala", "src/test/scala/LoginSuite.scala", "class LoginSuite extends munit.FunSuite {\n",
     kScalaChunk, "}\n"},
};

// `chunk` with the arrows of its tags broken ("[unit_>REQ"): the same code,
// comments and strings, and no tag.
std::string without_tags(std::string_view chunk) {
  std::string out(chunk);
  for (std::size_t i = 1; i + 1 < out.size(); ++i) {
    if (out.compare(i, 2, "->") == 0 && out[i - 1] >= 'a' && out[i - 1] <= 'z') out[i] = '_';
  }
  return out;
}

// About 8 MiB of a language's text. With `few_tags`, only the first and the
// last chunk keep their tags: the reader runs over all of it and the judges
// over a handful of tags, so this measures finding comments, not judging.
std::string language_text(const LanguageText& language, bool few_tags) {
  const std::string quiet = without_tags(language.chunk);
  std::string t(language.head);
  t += language.chunk;
  while (t.size() < (8u << 20)) t += few_tags ? std::string_view(quiet) : language.chunk;
  t += language.chunk;
  t += language.tail;
  return t;
}

// BM_Scan<Language> (a judged tag every few lines) and
// BM_ScanFewTags/<Language> for every row above.
const bool kLanguageBenchmarksRegistered = [] {
  for (const LanguageText& language : kLanguageTexts) {
    for (const bool few_tags : {false, true}) {
      const std::string name = few_tags ? fmt::format("BM_ScanFewTags/{}", language.name)
                                        : fmt::format("BM_Scan{}", language.name);
      benchmark::RegisterBenchmark(name.c_str(), [&language, few_tags](benchmark::State& state) {
        const std::string text = language_text(language, few_tags);
        scan(state, language.path, text);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

// The test every file goes through before any reading: most files hold no
// tag-shaped text and end here. Rust code full of "->" arrows, none a tag.
void BM_RawTagSearch(benchmark::State& state) {
  static const std::string text = [] {
    static constexpr std::string_view kChunk =
        "pub fn convert(&self, input: &[u8]) -> Result<Vec<u8>, Error> {\n"
        "    let table: [u8; 4] = [1, 2, 3, 4]; // lookup -> value\n"
        "    input.iter().map(|b| table[*b as usize % 4]).collect::<Vec<_>>().into()\n"
        "}\n\n";
    std::string t;
    while (t.size() < (8u << 20)) t += kChunk;
    return t;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(vouchline::has_tag_text(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RawTagSearch)->Unit(benchmark::kMillisecond);

// A long Rust file with a few tags: the reader runs over all of it, the judge
// passes over the code between the tags.
void BM_ScanRustFewTags(benchmark::State& state) {
  static const std::string text = [] {
    std::string t = "//! Module docs.\n//! [doc->REQ-A-001]\n\n";
    const std::string body = rust_source(64u << 10);
    std::string quiet;  // the same code with its tags' arrows (after a stage name) broken
    for (std::size_t i = 0; i < body.size(); ++i) {
      const bool tag_arrow =
          body.compare(i, 2, "->") == 0 && i > 0 && body[i - 1] >= 'a' && body[i - 1] <= 'z';
      quiet += tag_arrow ? '_' : body[i];
    }
    while (t.size() < (8u << 20)) t += quiet;
    t += "// [unit->REQ-A-001]\n#[test]\nfn last() {}\n";
    return t;
  }();
  scan(state, "src/lib.rs", text);
}
BENCHMARK(BM_ScanRustFewTags)->Unit(benchmark::kMillisecond);

// 50,000 requirements in Markdown sections: attribute blocks, prose with a
// comment and inline code, a deeper prose heading and a fenced block.
std::string markdown_requirements(std::size_t count) {
  std::string text = "---\ntitle: Requirements\n---\n\n# Requirements\n\nIntro.\n\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += fmt::format(
        "## [REQ-{:06}] Requirement number {}\n"
        "Stages: impl, unit\n"
        "Parents: SYS-{:04}\n"
        "Level: software\n"
        "\n"
        "The system shall handle case {} within the agreed time, as the `handler` says,\n"
        "and report every failure. <!-- [doc->REQ-{:06}] -->\n"
        "\n",
        i, i, i / 50, i, i);
    if (i % 10 == 0) {
      text += "### Rationale\n\nWhy it matters.\n\n```\n# not a heading\n```\n\n";
    }
  }
  return text;
}

constexpr std::size_t kBenchRequirements = 50'000;

// Each run must read every requirement back; a failure stops the benchmark
// rather than timing an error path.
template <class Read>
void read_requirements(benchmark::State& state, const std::string& text, Read read) {
  for (auto _ : state) {
    auto result = read(text);
    if (!result.ok() || result.value().size() != kBenchRequirements) {
      state.SkipWithError("the requirements were not read back");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBenchRequirements));
}

void BM_ReadMarkdownRequirements(benchmark::State& state) {
  static const std::string text = markdown_requirements(kBenchRequirements);
  read_requirements(state, text, [](std::string_view t) {
    return vouchline::read_markdown_requirements(t, "docs/requirements.md");
  });
}
BENCHMARK(BM_ReadMarkdownRequirements)->Unit(benchmark::kMillisecond);

void BM_ReadReqif(benchmark::State& state) {
  static const std::string text = vouchline_bench::reqif_bench_export(kBenchRequirements);
  vouchline::ReqifSettings settings;
  settings.stages_attribute = "Stages";
  settings.parent_relation = "refines";
  read_requirements(state, text, [&](std::string_view t) {
    return vouchline::read_reqif(t, "reqs/export.reqif", settings);
  });
}
BENCHMARK(BM_ReadReqif)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
