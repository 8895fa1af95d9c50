// vouchline_spans: for each path read from standard input (one a line),
// prints one JSON line {"path", "language", "spans": [[begin, end, kind]...]}
// with byte offsets into the file as stored (a leading BOM counted) and kind
// "line", "block", "literal" or "docstring"; files of no language get
// "language": null.
// Used by tools/compare-comments to set the reader beside another lexer.

#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vouchline/files/file_io.h"
#include "vouchline/lex/lexer.h"
#include "vouchline/scan/languages.h"

namespace {

nlohmann::json spans_of(const std::string& path) {
  using vouchline::SpanKind;
  nlohmann::json out = {{"path", path}, {"language", nullptr}, {"spans", nlohmann::json::array()}};
  const vouchline::Language* language = vouchline::language_for_path(path);
  if (language == nullptr) return out;
  out["language"] = std::string(vouchline::language_name(*language));
  const vouchline::FileContent file = vouchline::read_regular_file(path);
  if (file.error != 0) {
    out["error"] = file.reason;
    return out;
  }
  std::string_view view = file.text;
  std::size_t shift = 0;
  if (view.substr(0, 3) == "\xEF\xBB\xBF") {  // the scan reads past a BOM, so does this
    view.remove_prefix(3);
    shift = 3;
  }
  const std::vector<vouchline::Span> spans = language->reader != nullptr
                                                 ? language->reader(language->syntax, view)
                                                 : vouchline::lex(language->syntax, view);
  for (const vouchline::Span& s : spans) {
    const char* kind = s.kind == SpanKind::line_comment    ? "line"
                       : s.kind == SpanKind::block_comment ? "block"
                       : s.kind == SpanKind::docstring     ? "docstring"
                                                           : "literal";
    out["spans"].push_back({s.begin + shift, s.end + shift, kind});
  }
  return out;
}

}  // namespace

int main() {
  std::string path;
  while (std::getline(std::cin, path)) {
    if (!path.empty())
      std::cout << spans_of(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << '\n';
  }
  return 0;
}
