// Rust files as the checker reads them: the reader's spans, the tags in
// comments and the placement verdicts, on any bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "scan_properties.h"
#include "vouchline/lex/lexer.h"
#include "vouchline/scan/languages.h"

namespace {

const vouchline::Language& rust() {
  static const vouchline::Language* row = vouchline::language_for_path("lib.rs");
  return *row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const vouchline::FileScan scan = vouchline_fuzz::check_scan(rust(), text, size % 2 == 1);
  if (scan.tags.empty()) return 0;

  // A doc tag in an inner doc comment (//! or /*! */) is in place wherever
  // the comment stands.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<vouchline::Span> spans = vouchline::lex(rust().syntax, text);
  const std::vector<std::size_t> starts = vouchline_fuzz::line_starts(text);
  for (std::size_t i = 0; i < scan.tags.size(); ++i) {
    const vouchline::Tag& tag = scan.tags[i];
    if (tag.stage != "doc") continue;
    const std::size_t offset = starts[tag.line - 1] + tag.column - 1;
    const auto span = std::find_if(spans.begin(), spans.end(), [&](const vouchline::Span& s) {
      return s.is_comment() && s.begin <= offset && offset < s.end;
    });
    FUZZ_CHECK(span != spans.end(), "doc tag at {}:{} in no comment", tag.line, tag.column);
    const std::string_view opener = text.substr(span->begin, 3);
    if (opener == "//!" || opener == "/*!") {
      FUZZ_CHECK(scan.verdicts[i].in_place, "doc tag at {}:{} in an inner doc comment: {}",
                 tag.line, tag.column, vouchline_fuzz::shown(scan.verdicts[i].message));
    }
  }
  return 0;
}
