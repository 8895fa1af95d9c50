/*
 * Generates the synthetic source files of a benchmark corpus, together with the expected verdict
 * of every real tag in them. make_file dispatches on FileKind to a generator for each language.
 * Each generator drives one Writer, which appends lines, counts them and records each tag written
 * through tag_line or two_tags with its line number and verdict. Text that only looks like a tag
 * (inside strings, code blocks or attributes) goes through plain line() and so never enters the
 * record. Every choice comes from the caller's Rng in a fixed order of draws, so the same seed and
 * policy yield the same bytes, while any added, removed or reordered draw changes the output.
 */
#include "corpus_text.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <utility>

namespace vouchline::bench {

// Spells each verdict as it is written in truth files, and parse_verdict relies on these four
// spellings being distinct. Any value outside the enum yields "?".
std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::in_place:
      return "in_place";
    case Verdict::misplaced:
      return "misplaced";
    case Verdict::unjudged:
      return "unjudged";
    case Verdict::unknown_requirement:
      return "unknown_requirement";
  }
  return "?";
}

// Tries the four verdicts in turn against verdict_name, so it accepts exactly the spellings that
// function produces. out is left untouched when the result is false.
bool parse_verdict(std::string_view name, Verdict& out) {
  for (Verdict v :
       {Verdict::in_place, Verdict::misplaced, Verdict::unjudged, Verdict::unknown_requirement}) {
    if (verdict_name(v) == name) {
      out = v;
      return true;
    }
  }
  return false;
}

// Each call advances the state by a fixed step and returns a copy scrambled through two
// xor-shift-multiply rounds and a final xor-shift.
std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31U);
}

// Both inputs are folded into the seed of a throwaway Rng, whose first output is discarded and
// whose second is returned. The result depends only on a and b.
std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b) {
  Rng rng(a * 0x100000001b3ULL ^ (b + 0x632be59bd9b4e019ULL));
  rng.next();
  return rng.next();
}

namespace {

// Every table below is indexed with rng.below(size), so adding, removing or reordering entries
// changes the text generated for every existing seed.
constexpr std::array<std::string_view, 8> kAreas = {"CORE", "NET", "STORE", "AUTH",
                                                    "UI",   "API", "SYNC",  "LOG"};

constexpr std::array<std::string_view, 32> kWords = {
    "buffer", "cache",  "parse",  "token", "frame",  "index",  "shard",  "route",
    "ledger", "packet", "queue",  "store", "batch",  "cursor", "digest", "lease",
    "record", "schema", "signal", "span",  "stream", "table",  "tenant", "timer",
    "chunk",  "config", "handle", "label", "merge",  "policy", "retry",  "window"};

constexpr std::array<std::string_view, 16> kTypes = {"u8",
                                                     "u32",
                                                     "u64",
                                                     "usize",
                                                     "i64",
                                                     "bool",
                                                     "String",
                                                     "Vec<u8>",
                                                     "&'a str",
                                                     "Option<u32>",
                                                     "f64",
                                                     "char",
                                                     "Box<dyn Fn()>",
                                                     "HashMap<String, u64>",
                                                     "Vec<String>",
                                                     "Result<(), Error>"};

constexpr std::array<std::string_view, 12> kProse = {
    "The writer keeps one buffer per worker and flushes it when the batch is full.",
    "Callers must hold the lease before they touch the shared table.",
    "Entries are sorted by key, then by the time they were recorded.",
    "A retry waits twice as long as the one before, up to the window's end.",
    "Nothing here allocates on the hot path; the scratch space is reused.",
    "Errors carry the record that failed and the reason, never a bare code.",
    "The cursor moves forward only; rewinding means opening a new one.",
    "Every packet is checked against its digest before it is stored.",
    "Schema changes are applied in order and recorded in the ledger.",
    "The timer fires at most once per tick, even when the queue is long.",
    "Shards are split when they grow past the configured size.",
    "Labels are case-sensitive and may contain dots and dashes."};

std::string_view pick_word(Rng& rng) {
  return kWords[rng.below(kWords.size())];
}
std::string_view pick_prose(Rng& rng) {
  return kProse[rng.below(kProse.size())];
}

// Uses two draws to build word_word. The same word may come twice, and names are not unique across
// calls.
std::string snake(Rng& rng) {
  return fmt::format("{}_{}", pick_word(rng), pick_word(rng));
}

// Capitalises each word by shifting its first byte from lowercase to uppercase ASCII, which holds
// because every kWords entry starts with a lowercase letter. For example, cache and lease give
// CacheLease.
std::string camel(Rng& rng) {
  std::string out;
  for (int i = 0; i < 2; ++i) {
    std::string_view w = pick_word(rng);
    out += static_cast<char>(w[0] - 'a' + 'A');
    out.append(w.substr(1));
  }
  return out;
}

// Appends lines and knows the number of the next one; every tag written
// through it is recorded with its line.
class Writer {
 public:
  // Keeps references to the caller's rng and policy, so both must outlive the Writer. The shared
  // rng continues the caller's sequence of draws.
  Writer(Rng& rng, const TagPolicy& policy) : rng_(rng), policy_(policy) {}

  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    // Formats straight onto the text and counts exactly one line per call, so a format containing
    // its own newline would put recorded tag lines out of step with the file.
    fmt::format_to(std::back_inserter(out_.text), format, std::forward<Args>(args)...);
    out_.text += '\n';
    ++lines_;
  }
  void blank() {
    out_.text += '\n';
    ++lines_;
  }

  // Whether the next tag site gets a tag.
  bool site() { return policy_.site_percent > 0 && rng_.percent(policy_.site_percent); }

  // Draws an index below policy.requirements, which must be at least 1, so every id it returns is
  // requirement_id of such an index.
  std::string known_id() { return requirement_id(rng_.below(policy_.requirements)); }

  // Writes `before` + "[stage->id]" + `after` as one line and records the tag.
  void tag_line(std::string_view before, std::string_view stage, const std::string& id,
                Verdict verdict, std::string_view after = "") {
    // lines_ is incremented inside line(), so the tag is recorded with the 1-based number of the
    // line just written.
    line("{}[{}->{}]{}", before, stage, id, after);
    out_.tags.push_back(FileTag{lines_, std::string(stage), id, verdict});
  }
  // Same with two tags sharing the comment.
  void two_tags(std::string_view before, std::string_view stage, Verdict verdict,
                std::string_view after = "") {
    // second lies one to seven places after first, wrapping at requirements. If the wrap lands
    // back on first, a single tag is written instead of a duplicate pair: with 3 requirements,
    // first 0 and below(7) giving 2, (0+1+2)%3 = 0. With a single requirement this happens every
    // time.
    const std::size_t first = rng_.below(policy_.requirements);
    const std::size_t second = (first + 1 + rng_.below(7)) % policy_.requirements;
    if (first == second) {
      tag_line(before, stage, requirement_id(first), verdict, after);
      return;
    }
    line("{}[{}->{}] [{}->{}]{}", before, stage, requirement_id(first), stage,
         requirement_id(second), after);
    // Both tags share the one line number and the one verdict.
    out_.tags.push_back(FileTag{lines_, std::string(stage), requirement_id(first), verdict});
    out_.tags.push_back(FileTag{lines_, std::string(stage), requirement_id(second), verdict});
  }
  void tag_line(std::string_view before, std::string_view stage, Verdict verdict,
                std::string_view after = "") {
    tag_line(before, stage, known_id(), verdict, after);
  }

  // Bytes written so far; the generators stop adding blocks once this reaches their target.
  std::size_t size() const { return out_.text.size(); }
  Rng& rng() { return rng_; }
  // Moves the text and tags out and leaves this Writer empty. Every generator makes this its final
  // call.
  FileText take() { return std::move(out_); }

 private:
  Rng& rng_;
  const TagPolicy& policy_;
  FileText out_;
  std::size_t lines_ = 0;
};

// ---------------------------------------------------------------------------
// Rust

// One statement of a function body; several carry text that only looks like
// a tag (inside strings, raw strings, after character literals and lifetimes).
void rust_statement(Writer& w, std::string_view indent) {
  Rng& rng = w.rng();
  // The id is drawn before the switch for every statement, even for kinds that never print it, so
  // each statement always uses that draw.
  const std::string id = w.known_id();
  // Cases 0-3, 8, 10 and 12 put tag-shaped text inside string, raw-string or byte-string literals,
  // some next to character literals or lifetimes. They write it with line(), so none of it is
  // recorded as a tag. A draw of 13 falls to default.
  switch (rng.below(14)) {
    case 0:
      w.line("{}let note = \"see [impl->{}] \\\"quoted\\\" and a \\\\ slash\";", indent, id);
      break;
    case 1:
      w.line("{}let raw = r#\"a raw \"[unit->{}]\" with // inside\"#;", indent, id);
      break;
    case 2:
      w.line("{}let quote = '\"'; let text = \"// [doc->{}] {}\";", indent, id, pick_word(rng));
      break;
    case 3:
      w.line("{}let esc = '\\''; let more = \"/* [int->{}] */\";", indent, id);
      break;
    case 4:
      w.line("{}let {} = {}.len() as u64 + {};", indent, snake(rng), pick_word(rng),
             rng.below(1000));
      break;
    case 5:
      w.line("{}// {}", indent, pick_prose(rng));
      break;
    case 6:
      w.line("{}/* outer /* nested \" */ still a comment ' */ let n = {};", indent, rng.below(99));
      break;
    case 7:
      w.line("{}if {} > {} {{ return Err(Error::new(\"{} overflow\")); }}", indent, pick_word(rng),
             rng.below(4096), pick_word(rng));
      break;
    case 8:
      w.line("{}let raw2 = r##\"nested \"# [impl->{}] \"##;", indent, id);
      break;
    case 9:
      w.line("{}for (i, c) in input.char_indices() {{ if c == '[' {{ count += i; }} }}", indent);
      break;
    case 10:
      w.line("{}let bytes = b\"[unit->{}]\\x00\\n\";", indent, id);
      break;
    case 11:
      w.line("{}self.{}.insert(key.to_string(), value); // {}", indent, pick_word(rng),
             pick_prose(rng));
      break;
    case 12:
      w.line("{}let text: &'static str = \"[doc->{}]\"; let c = 'x';", indent, id);
      break;
    default:
      w.line("{}let {}: Vec<&'a str> = parts.iter().map(|p| p.trim()).collect();", indent,
             snake(rng));
      break;
  }
}

void rust_body(Writer& w, std::string_view indent, std::size_t statements) {
  for (std::size_t i = 0; i < statements; ++i) rust_statement(w, indent);
}

// Tags that may stand above a non-test function, with their verdicts.
void tags_above_fn(Writer& w, std::string_view indent) {
  Rng& rng = w.rng();
  // With no site, nothing is written and the kind switch is never drawn.
  if (!w.site()) return;
  const std::string plain = fmt::format("{}// ", indent);
  // Of ten outcomes, these are in place: impl on a plain comment (three of ten, plus a two-tag
  // line), doc on a /// comment, and impl inside a nested block comment that closes on the same
  // line. Unit, int or doc on a plain // comment is misplaced, and an UNDECLARED id is
  // unknown_requirement.
  switch (rng.below(10)) {
    case 0:
    case 1:
    case 2:
      w.tag_line(plain, "impl", Verdict::in_place);
      break;
    case 3:
      w.two_tags(plain, "impl", Verdict::in_place);
      break;
    case 4:
      w.tag_line(fmt::format("{}/// ", indent), "doc", Verdict::in_place);
      break;
    case 5:
      w.tag_line(plain, "unit", Verdict::misplaced);
      break;
    case 6:
      w.tag_line(plain, "doc", Verdict::misplaced);
      break;
    case 7:
      // The number comes from below(500), so these ids run from UNDECLARED-00000 to
      // UNDECLARED-00499.
      w.tag_line(plain, "impl", fmt::format("UNDECLARED-{:05}", rng.below(500)),
                 Verdict::unknown_requirement);
      break;
    case 8:
      w.tag_line(fmt::format("{}/* older note /* nested */ ", indent), "impl", Verdict::in_place,
                 " */");
      break;
    default:
      w.tag_line(plain, "int", Verdict::misplaced);
      break;
  }
}

void rust_fn(Writer& w, std::string_view indent, bool method) {
  Rng& rng = w.rng();
  w.line("{}/// {}", indent, pick_prose(rng));
  tags_above_fn(w, indent);
  if (rng.percent(20)) w.line("{}#[inline]", indent);
  const std::string name = snake(rng);
  const std::string params = method ? "&self, input: &'a str" : "input: &'a str";
  // site() is drawn first and percent(30) only when it succeeds, so about 30% of used sites put
  // the tag on the signature line.
  if (w.site() && rng.percent(30)) {
    w.tag_line(
        fmt::format("{}pub fn {}<'a>({}) -> Result<u64, Error> {{ // ", indent, name, params),
        "impl", Verdict::in_place);
  } else {
    w.line("{}pub fn {}<'a>({}) -> Result<u64, Error> {{", indent, name, params);
  }
  const std::string inner = fmt::format("{}    ", indent);
  w.line("{}let mut count = 0u64;", inner);
  // Between two and thirteen statements sit between the count declaration and Ok(count).
  rust_body(w, inner, 2 + rng.below(12));
  w.line("{}Ok(count)", inner);
  w.line("{}}}", indent);
}

void rust_struct(Writer& w) {
  Rng& rng = w.rng();
  w.line("/// {}", pick_prose(rng));
  if (w.site()) {
    if (rng.percent(50)) {
      w.tag_line("/// ", "doc", Verdict::in_place);
    } else {
      w.tag_line("// ", "impl", Verdict::in_place);
    }
  }
  w.line("#[derive(Debug, Clone, PartialEq)]");
  w.line("pub struct {}<'a> {{", camel(rng));
  // Each struct has two to nine fields, each optionally preceded by a doc line. The PhantomData
  // marker keeps the declared lifetime used.
  const std::size_t fields = 2 + rng.below(8);
  for (std::size_t i = 0; i < fields; ++i) {
    if (rng.percent(30)) w.line("    /// {}", pick_prose(rng));
    w.line("    pub {}: {},", snake(rng), kTypes[rng.below(kTypes.size())]);
  }
  w.line("    marker: std::marker::PhantomData<&'a ()>,");
  w.line("}}");
}

void rust_enum(Writer& w) {
  Rng& rng = w.rng();
  if (w.site()) w.tag_line("// ", "impl", Verdict::in_place);
  w.line("#[derive(Debug, Clone, Copy, PartialEq, Eq)]");
  w.line("pub enum {} {{", camel(rng));
  // Each enum has two to seven variants. The single-digit index suffix keeps variant names within
  // one enum distinct.
  const std::size_t variants = 2 + rng.below(6);
  for (std::size_t i = 0; i < variants; ++i) {
    if (rng.percent(50)) {
      w.line("    /// {}", pick_prose(rng));
    }
    w.line("    {}{},", camel(rng), i);
  }
  w.line("}}");
}

void rust_trait(Writer& w) {
  Rng& rng = w.rng();
  if (w.site()) w.tag_line("// ", "impl", Verdict::in_place);
  w.line("pub trait {} {{", camel(rng));
  const std::size_t methods = 1 + rng.below(4);
  for (std::size_t i = 0; i < methods; ++i) {
    w.line("    /// {}", pick_prose(rng));
    w.line("    fn {}(&self, key: &str) -> Option<u64>;", snake(rng));
  }
  w.line("}}");
}

void rust_impl(Writer& w) {
  Rng& rng = w.rng();
  if (w.site()) w.tag_line("// ", "impl", Verdict::in_place);
  w.line("impl<'a> {}<'a> {{", camel(rng));
  // Each impl has one to five methods, separated by blank lines, and each is a full rust_fn with
  // its own chance of tags above it.
  const std::size_t methods = 1 + rng.below(5);
  for (std::size_t i = 0; i < methods; ++i) {
    if (i > 0) w.blank();
    rust_fn(w, "    ", true);
  }
  w.line("}}");
}

void rust_const(Writer& w) {
  Rng& rng = w.rng();
  if (w.site()) {
    // A tag on its own line above a const is misplaced unless it is doc on a /// comment. The
    // default case puts the tag after a const on the same line, also misplaced, and returns so
    // that no second item follows.
    switch (rng.below(4)) {
      case 0:
        w.tag_line("// ", "impl", Verdict::misplaced);
        break;
      case 1:
        w.tag_line("// ", "unit", Verdict::misplaced);
        break;
      case 2:
        w.tag_line("/// ", "doc", Verdict::in_place);
        break;
      default:
        w.tag_line(fmt::format("pub const {}: u32 = {}; // ", snake(rng), rng.below(1U << 20U)),
                   "impl", Verdict::misplaced);
        return;
    }
  }
  // Both branches write tag-shaped text that is not a tag: inside a string literal, or spelled out
  // as byte literals.
  if (rng.percent(50)) {
    w.line("pub const {}: &str = \"[impl->{}] is text, \\\"not\\\" a tag\";", snake(rng),
           w.known_id());
  } else {
    w.line("static {}: [u8; 4] = [b'[', b'-', b'>', b']'];", snake(rng));
  }
}

void rust_misc(Writer& w) {
  Rng& rng = w.rng();
  // An impl tag above a type alias or a macro is in place, while one above thread_local is
  // misplaced.
  switch (rng.below(4)) {
    case 0:
      if (w.site()) w.tag_line("// ", "impl", Verdict::in_place);
      w.line("pub type {} = std::collections::HashMap<String, Vec<u64>>;", camel(rng));
      break;
    case 1:
      if (w.site()) w.tag_line("// ", "impl", Verdict::in_place);
      w.line("macro_rules! {} {{", snake(rng));
      w.line("    ($x:expr) => {{ format!(\"[unit->{{}}] {{}}\", $x, '\\'') }};");
      w.line("}}");
      break;
    case 2:
      if (w.site()) w.tag_line("// ", "impl", Verdict::misplaced);
      w.line("thread_local! {{ static {}: u32 = {}; }}", snake(rng), rng.below(100));
      break;
    default:
      // A blank line between a tag and its item ends the tag's reach.
      if (w.site()) {
        w.tag_line("// ", rng.percent(50) ? "impl" : "doc", Verdict::misplaced);
        // The blank line comes from here rather than from the loop, so it sits between the tag and
        // the fn.
        w.blank();
      }
      w.line("pub fn {}() -> bool {{", snake(rng));
      w.line("    /* a block /* with a nested */ comment */ true");
      w.line("}}");
      break;
  }
}

constexpr std::array<std::string_view, 7> kTestAttributes = {
    "#[test]",       "#[tokio::test]", "#[rstest]", "#[test_case(1, 2)]", "#[async_std::test]",
    "#[quickcheck]", "#[bench]"};

void rust_test(Writer& w) {
  Rng& rng = w.rng();
  bool test = true;
  if (w.site()) {
    // Of eight outcomes, unit or int above a test, or a unit pair, is in place, and impl above a
    // test is misplaced. Case 6 turns the item into a helper, which leaves its unit tag misplaced.
    // The default separates an int tag from its test with a blank line.
    switch (rng.below(8)) {
      case 0:
      case 1:
      case 2:
        w.tag_line("    // ", "unit", Verdict::in_place);
        break;
      case 3:
        w.tag_line("    // ", "int", Verdict::in_place);
        break;
      case 4:
        w.two_tags("    // ", "unit", Verdict::in_place);
        break;
      case 5:
        w.tag_line("    // ", "impl", Verdict::misplaced);
        break;
      case 6:
        w.tag_line("    // ", "unit", Verdict::misplaced);
        test = false;
        break;
      default:
        w.tag_line("    // ", "int", Verdict::misplaced);
        w.blank();
        break;
    }
  }
  if (test) {
    const std::string_view attribute = kTestAttributes[rng.below(kTestAttributes.size())];
    w.line("    {}", attribute);
    // The expected-message string holds tag-shaped text that is never recorded.
    if (rng.percent(15)) w.line("    #[should_panic(expected = \"[unit->not a tag]\")]");
    // Only #[tokio::test] makes the function async.
    w.line("    {}fn {}() {{", attribute == "#[tokio::test]" ? "async " : "", snake(rng));
  } else {
    w.line("    fn helper_{}(x: u64) -> u64 {{", snake(rng));
  }
  rust_body(w, "        ", 1 + rng.below(6));
  // The assertion carries another tag-shaped string literal that is not recorded.
  w.line("        assert_eq!({}, \"[{}->{}]\".len());", rng.below(40),
         rng.percent(50) ? "unit" : "int", w.known_id());
  w.line("    }}");
}

FileText rust_file(std::size_t target, Rng& rng, const TagPolicy& policy) {
  Writer w(rng, policy);
  w.line("//! {}", pick_prose(rng));
  if (w.site()) w.tag_line("//! ", "doc", Verdict::in_place);
  w.line("//!");
  w.line("//! {}", pick_prose(rng));
  w.blank();
  const std::size_t uses = 1 + rng.below(5);
  for (std::size_t i = 0; i < uses; ++i) {
    w.line("use crate::{}::{{{}, {}}};", pick_word(rng), camel(rng), snake(rng));
  }
  w.line("use std::collections::HashMap;");
  // Reserves a fifth of the target plus 200 bytes for the test module. For a target of 10,000,
  // items stop at 7,800 bytes and tests fill up to 10,000. For a target of 100 the reserve takes
  // everything, but items still run until 200 bytes are written.
  const std::size_t body = target - std::min(target, target / 5 + 200);
  while (w.size() < body || w.size() < 200) {
    w.blank();
    switch (rng.below(10)) {
      case 0:
      case 1:
        rust_fn(w, "", false);
        break;
      case 2:
      case 3:
        rust_impl(w);
        break;
      case 4:
        rust_struct(w);
        break;
      case 5:
        rust_enum(w);
        break;
      case 6:
        rust_trait(w);
        break;
      case 7:
        rust_const(w);
        break;
      default:
        rust_misc(w);
        break;
    }
  }
  w.blank();
  w.line("#[cfg(test)]");
  w.line("mod tests {{");
  // A tag above the test module's use line is misplaced.
  if (w.site()) w.tag_line("    // ", "impl", Verdict::misplaced);
  w.line("    use super::*;");
  // This is a do-while, so the module holds at least one test even when the items have already
  // reached the target.
  do {
    w.blank();
    rust_test(w);
  } while (w.size() < target);
  // A trailing unit tag before the module's closing brace is misplaced.
  if (w.site() && rng.percent(10)) w.tag_line("    // ", "unit", Verdict::misplaced);
  w.line("}}");
  return w.take();
}

// ---------------------------------------------------------------------------
// Markdown

FileText markdown_file(std::size_t target, Rng& rng, const TagPolicy& policy) {
  Writer w(rng, policy);
  w.line("# {} {}", camel(rng), pick_word(rng));
  w.blank();
  w.line("{}", pick_prose(rng));
  while (w.size() < target) {
    w.blank();
    // Tags in HTML comments above a heading, or on the heading line itself, are in place. Above a
    // paragraph or a list, or impl above a heading, they are misplaced.
    switch (rng.below(9)) {
      case 0:
        if (w.site()) w.tag_line("<!-- ", "doc", Verdict::in_place, " -->");
        w.line("## {} {}", pick_word(rng), pick_word(rng));
        break;
      case 1:
        if (w.site()) {
          w.tag_line(fmt::format("### {} <!-- ", camel(rng)), "doc", Verdict::in_place, " -->");
        } else {
          w.line("### {}", camel(rng));
        }
        break;
      case 2:
        if (w.site()) w.tag_line("<!-- ", "doc", Verdict::in_place, " -->");
        w.line("{} {}", camel(rng), pick_word(rng));
        // The underline line makes the previous line a setext heading, which is why the tag above
        // it is in place.
        w.line("{}", rng.percent(50) ? "-----" : "=====");
        break;
      case 3:
        if (w.site()) {
          w.tag_line("<!-- ", rng.percent(50) ? "doc" : "unit", Verdict::misplaced, " -->");
        }
        for (std::size_t i = 0, n = 1 + rng.below(5); i < n; ++i) w.line("{}", pick_prose(rng));
        break;
      case 4:
        if (w.site()) w.tag_line("<!-- ", "impl", Verdict::misplaced, " -->");
        w.line("## {}", camel(rng));
        break;
      case 5:
        if (w.site()) w.tag_line("<!-- ", "doc", Verdict::misplaced, " -->");
        for (std::size_t i = 0, n = 2 + rng.below(5); i < n; ++i) {
          w.line("- the `{}` field: {}", snake(rng), pick_prose(rng));
        }
        break;
      case 6: {
        // Fenced blocks of either fence style hold tag-shaped text that is never recorded.
        const bool tilde = rng.percent(50);
        w.line("{}", tilde ? "~~~" : "```rust");
        w.line("// [impl->{}] in a code block is not a tag", w.known_id());
        w.line("let s = \"<!-- [doc->{}] -->\";", w.known_id());
        w.line("{}", tilde ? "~~~" : "```");
        break;
      }
      case 7:
        // Inline code spans show the tag syntax without being tags.
        w.line("Write `// [unit->{}]` above the test, or `<!-- [doc->{}] -->` above a heading.",
               w.known_id(), w.known_id());
        break;
      default:
        w.line("<!-- editorial: {} -->", pick_prose(rng));
        w.line("{}", pick_prose(rng));
        break;
    }
  }
  return w.take();
}

// ---------------------------------------------------------------------------
// Python, TOML (scanned but not judged) and C

FileText python_file(std::size_t target, Rng& rng, const TagPolicy& policy) {
  Writer w(rng, policy);
  // A tag in the module's docstring is found; a doc tag there is in place.
  if (w.site()) {
    w.tag_line(fmt::format("\"\"\"{} Documented as ", pick_prose(rng)), "doc", Verdict::in_place,
               ".\"\"\"");
  } else {
    w.line("\"\"\"{}\"\"\"", pick_prose(rng));
  }
  w.line("import os");
  // This string follows code rather than opening the module, and its tag-shaped text is recorded
  // nowhere.
  w.line("\"\"\"A string after code documents nothing: [impl->{}].\"\"\"", w.known_id());
  while (w.size() < target) {
    w.blank();
    if (w.site() && rng.percent(30)) {
      // impl above a function is in place; unit above one not named test… is not.
      const bool impl = rng.percent(50);
      w.tag_line("# ", impl ? "impl" : "unit", impl ? Verdict::in_place : Verdict::misplaced);
    }
    w.line("def {}(value):", snake(rng));
    // The string literals hold tag text, one with a comment sign, and none of it is recorded.
    w.line("    text = \"[doc->{}] # not a comment\"", w.known_id());
    w.line("    other = '[unit->{}]'", w.known_id());
    w.line("    '''[int->{}]'''", w.known_id());
    w.line("    return len(text) + value  # {}", pick_word(rng));
  }
  return w.take();
}

FileText toml_file(std::size_t target, Rng& rng, const TagPolicy& policy) {
  Writer w(rng, policy);
  w.line("# {}", pick_prose(rng));
  while (w.size() < target) {
    w.blank();
    // TOML tags are recorded as unjudged: they are written, but they carry no placement verdict.
    if (w.site() && rng.percent(30)) w.tag_line("# ", "impl", Verdict::unjudged);
    w.line("[{}]", snake(rng));
    // Both values hold tag-shaped text inside quotes, and this one also carries a # inside the
    // quoted value.
    w.line("name = \"{} [doc->{}] # kept\"", pick_word(rng), w.known_id());
    w.line("limit = {}", rng.below(100000));
    w.line("pattern = '[unit->{}]'", w.known_id());
  }
  return w.take();
}

FileText c_file(std::size_t target, Rng& rng, const TagPolicy& policy) {
  Writer w(rng, policy);
  w.line("/* {} */", pick_prose(rng));
  w.line("#include <stdio.h>");
  while (w.size() < target) {
    w.blank();
    if (w.site() && rng.percent(30)) {
      // impl above a function is in place; int above a function that is no test is not.
      const bool impl = rng.percent(50);
      w.tag_line("// ", impl ? "impl" : "int", impl ? Verdict::in_place : Verdict::misplaced);
    }
    w.line("static int {}(const char *s) {{", snake(rng));
    // The escaped quote keeps the literal open, so the // after it is string content rather than a
    // comment.
    w.line("    const char *t = \"[impl->{}] \\\" // not a comment\";", w.known_id());
    // A character literal holding a double quote, which does not open a string.
    w.line("    char c = '\"';");
    if (w.site() && rng.percent(30)) {
      // A tag in a trailing block comment on the return line is misplaced.
      w.tag_line("    return (int)(s[0] + t[0] + c); /* ", "unit", Verdict::misplaced, " */");
    } else {
      w.line("    return (int)(s[0] + t[0] + c);");
    }
    w.line("}}");
  }
  return w.take();
}

}  // namespace

// The area cycles with the index modulo 8, and the number is zero-padded to at least five digits.
// Index 9 gives REQ-NET-00009 and index 1000 gives REQ-CORE-01000.
std::string requirement_id(std::size_t index) {
  return fmt::format("REQ-{}-{:05}", kAreas[index % kAreas.size()], index);
}

// Each kind has its own generator drawing from the shared rng. A value outside the enum returns an
// empty FileText.
FileText make_file(FileKind kind, std::size_t target_bytes, Rng& rng, const TagPolicy& policy) {
  switch (kind) {
    case FileKind::rust:
      return rust_file(target_bytes, rng, policy);
    case FileKind::markdown:
      return markdown_file(target_bytes, rng, policy);
    case FileKind::python:
      return python_file(target_bytes, rng, policy);
    case FileKind::toml:
      return toml_file(target_bytes, rng, policy);
    case FileKind::c:
      return c_file(target_bytes, rng, policy);
  }
  return {};
}

}  // namespace vouchline::bench
