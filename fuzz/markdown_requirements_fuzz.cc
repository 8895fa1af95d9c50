// The Markdown requirement reader on any bytes: the requirements it returns
// keep the id rule and every promise of Requirement, its errors name a place,
// and each requirement is declared on a line the block reader calls a heading.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "requirement_properties.h"
#include "vouchline/lex/markdown.h"
#include "vouchline/sources/markdown_requirements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSource = "docs/reqs.md";
  const auto read = vouchline::read_markdown_requirements(text, kSource);
  vouchline_fuzz::check_requirements(read, text, kSource);
  if (!read) return 0;
  const std::string_view body = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
  const vouchline::MarkdownBlocks blocks = vouchline::read_markdown_blocks(body);
  for (const vouchline::Requirement& r : read.value()) {
    FUZZ_CHECK(
        r.line <= blocks.lines.size() && blocks.lines[r.line - 1] == vouchline::MdLine::heading,
        "{} declared on line {}, which is no heading", vouchline_fuzz::shown(r.id), r.line);
  }
  return 0;
}
