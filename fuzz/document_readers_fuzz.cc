// reStructuredText and AsciiDoc files as the checker reads them: line kinds,
// comments, tags and placement verdicts, on any bytes. The first byte picks
// the reader.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "scan_properties.h"
#include "vouchline/lex/asciidoc.h"
#include "vouchline/lex/restructuredtext.h"
#include "vouchline/scan/languages.h"

namespace {

std::size_t line_count(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += c == '\n' ? 1 : 0;
  return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool rst = (data[0] & 1U) == 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vouchline::Language& row = *vouchline::language_for_path(rst ? "a.rst" : "a.adoc");
  const vouchline::FileScan scan = vouchline_fuzz::check_scan(row, text, (data[0] & 2U) != 0);

  // Code-stage tags never belong in a document, wherever they stand.
  for (std::size_t i = 0; i < scan.tags.size(); ++i) {
    const auto stage = vouchline::parse_stage(scan.tags[i].stage);
    if (stage && vouchline::is_code_stage(*stage)) {
      FUZZ_CHECK(!scan.verdicts[i].in_place, "{} tag at {}:{} judged in place in {}",
                 scan.tags[i].stage, scan.tags[i].line, scan.tags[i].column, row.name);
    }
  }

  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const vouchline::MarkdownBlocks blocks =
      rst ? vouchline::read_rst_blocks(text) : vouchline::read_asciidoc_blocks(text);
  FUZZ_CHECK(blocks.lines.size() == line_count(text), "{} line kinds for {} lines",
             blocks.lines.size(), line_count(text));
  // Each comment opens as its language writes one: ".." after the indent,
  // or "//" at the start of a line.
  for (const vouchline::Span& c : blocks.comments) {
    const std::string_view body = text.substr(c.begin, c.end - c.begin);
    FUZZ_CHECK(body.substr(0, 2) == (rst ? ".." : "//"), "a comment opens with {}",
               vouchline_fuzz::shown(body.substr(0, 8)));
    FUZZ_CHECK(rst || c.begin == 0 || text[c.begin - 1] == '\n',
               "an AsciiDoc comment at {} opens inside a line", c.begin);
  }
  return 0;
}
