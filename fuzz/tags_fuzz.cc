// The tag finder over any text and any comment spans, every language row
// without a placement grammar through the whole scan, and every row read by
// the table-driven lexer over texts built from its literal forms.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "planted.h"
#include "scan_properties.h"
#include "vouchline/lex/tags.h"
#include "vouchline/scan/languages.h"

namespace {

using vouchline::Span;
using vouchline::SpanKind;
using vouchline_fuzz::shown;

// Ordered, disjoint spans from the first bytes of the input; the text is the rest.
std::vector<Span> spans_from(vouchline_fuzz::ByteReader& in) {
  const std::size_t count = in.byte() % 9;
  std::vector<std::uint8_t> shape;
  for (std::size_t i = 0; i < count * 3; ++i) shape.push_back(in.byte());
  std::vector<Span> spans;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = at + shape[3 * i];
    const std::size_t end = begin + shape[3 * i + 1];
    const auto kind = static_cast<SpanKind>(shape[3 * i + 2] % 4);
    spans.push_back(Span{begin, end, kind});
    at = end;
  }
  return spans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vouchline_fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<Span> spans = spans_from(in);
  const std::string_view text = in.rest();
  for (Span& s : spans) {  // clipped to the text, as a reader's spans are
    s.begin = std::min(s.begin, text.size());
    s.end = std::min(s.end, text.size());
  }

  const vouchline::LineIndex index(text);
  std::vector<vouchline::NearMiss> near;
  const std::vector<vouchline::FoundTag> found = vouchline::find_tags(text, spans, index, &near);
  const std::vector<vouchline_fuzz::ExpectedTag> expected =
      vouchline_fuzz::expected_tags(text, spans);
  FUZZ_CHECK(found.size() == expected.size(), "{} tags found, {} in the comments of {}",
             found.size(), expected.size(), shown(text));
  const std::vector<std::size_t> starts = vouchline_fuzz::line_starts(text);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const vouchline::FoundTag& f = found[i];
    FUZZ_CHECK(f.offset == expected[i].offset && f.tag.stage == expected[i].stage &&
                   f.tag.requirement_id == expected[i].id,
               "tag {} [{}->{}] at {}; expected [{}->{}] at {}", i, shown(f.tag.stage),
               shown(f.tag.requirement_id), f.offset, shown(expected[i].stage),
               shown(expected[i].id), expected[i].offset);
    FUZZ_CHECK(f.span < spans.size() && spans[f.span].holds_tags(), "tag {} names span {}", i,
               f.span);
    const Span& s = spans[f.span];
    const std::size_t length = f.tag.stage.size() + f.tag.requirement_id.size() + 4;
    FUZZ_CHECK(s.begin <= f.offset && f.offset + length <= s.end,
               "tag {} [{}, {}) outside its span [{}, {})", i, f.offset, f.offset + length, s.begin,
               s.end);
    FUZZ_CHECK(f.tag.line >= 1 && f.tag.line <= starts.size() &&
                   starts[f.tag.line - 1] + f.tag.column - 1 == f.offset,
               "tag {} at offset {} reported at {}:{}", i, f.offset, f.tag.line, f.tag.column);
  }

  const std::vector<vouchline_fuzz::ExpectedNearMiss> expected_near =
      vouchline_fuzz::expected_near_misses(text, spans);
  FUZZ_CHECK(near.size() == expected_near.size(), "{} near-misses found, {} in the comments of {}",
             near.size(), expected_near.size(), shown(text));
  for (std::size_t i = 0; i < near.size(); ++i) {
    const bool placed = near[i].line >= 1 && near[i].line <= starts.size();
    const std::size_t at = placed ? starts[near[i].line - 1] + near[i].column - 1 : text.size();
    FUZZ_CHECK(at == expected_near[i].offset && near[i].written == expected_near[i].written &&
                   near[i].fault == expected_near[i].fault,
               "near-miss {} {} ({}) at {}; expected {} ({}) at {}", i, shown(near[i].written),
               near[i].fault, at, shown(expected_near[i].written), expected_near[i].fault,
               expected_near[i].offset);
  }

  // The quick pre-check sees a tag or a near-miss wherever the whole text,
  // read as one comment, holds one.
  const std::vector<Span> whole = {Span{0, text.size()}};
  const bool any = !vouchline_fuzz::expected_tags(text, whole).empty() ||
                   !vouchline_fuzz::expected_near_misses(text, whole).empty();
  FUZZ_CHECK(vouchline::has_tag_text(text) == any, "has_tag_text says {} for {}", !any,
             shown(text));

  for (const vouchline::Language& language : vouchline::languages()) {
    if (vouchline::has_grammar(language)) continue;  // those have their own targets
    vouchline_fuzz::check_scan(language, text, false);
  }

  // The same bytes again, as the pieces of a text of each row whose tags are
  // known from how it was built: a reader that misjudges where a literal
  // ends loses or invents tags here, though its own spans agree with its tags.
  for (const vouchline::Language& language : vouchline::languages()) {
    vouchline_fuzz::ByteReader pieces(std::string_view(reinterpret_cast<const char*>(data), size));
    vouchline_fuzz::check_planted(language, pieces);
  }
  return 0;
}
