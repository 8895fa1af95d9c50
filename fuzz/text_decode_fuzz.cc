// The decoder of UTF-16 and UTF-32 sources against the C library's iconv, and
// the scan of a decoded file against the scan of its UTF-8 text.

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "placement/runs/utf8.h"
#include "vouchline/lex/text_decode.h"
#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace {

using vouchline_fuzz::shown;

struct Form {
  std::string_view mark;
  const char* iconv_name;
  std::size_t unit;
};

// Longest mark first, as the decoder must: FF FE 00 00 is UTF-32LE.
constexpr std::array<Form, 4> kForms = {{
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4},
    {std::string_view("\xFF\xFE", 2), "UTF-16LE", 2},
    {std::string_view("\xFE\xFF", 2), "UTF-16BE", 2},
}};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// iconv's decoding of `body`, with U+FFFD for each unit it rejects (the unit
// is skipped) and one U+FFFD for an incomplete sequence at the end.
std::string reference(const Form& form, std::string_view body) {
  const iconv_t cd = ::iconv_open("UTF-8", form.iconv_name);
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1), "iconv has no {}", form.iconv_name);
  std::string out;
  char* in = const_cast<char*>(body.data());
  std::size_t left = body.size();
  std::array<char, 256> buffer;
  while (left > 0) {
    char* to = buffer.data();
    std::size_t room = buffer.size();
    const std::size_t done = ::iconv(cd, &in, &left, &to, &room);
    out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    out += kReplacement;
    if (errno != EILSEQ) break;  // EINVAL: incomplete at the end
    const std::size_t skip = std::min(form.unit, left);
    in += skip;
    left -= skip;
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> decoded = vouchline::decode_marked_text(bytes);
  const auto form = std::find_if(kForms.begin(), kForms.end(),
                                 [&](const Form& f) { return bytes.starts_with(f.mark); });
  if (form == kForms.end()) {
    FUZZ_CHECK(!decoded, "{} has no mark but was decoded", shown(bytes));
    return 0;
  }
  FUZZ_CHECK(decoded.has_value(), "{} starts with a {} mark but was not decoded", shown(bytes),
             form->iconv_name);
  FUZZ_CHECK(placement::decode_utf8_lossy(*decoded) == *decoded, "{} decodes to invalid UTF-8 {}",
             shown(bytes), shown(*decoded));
  const std::string expected = reference(*form, bytes.substr(form->mark.size()));
  FUZZ_CHECK(*decoded == expected, "{} ({}) decodes to {}; iconv gives {}", shown(bytes),
             form->iconv_name, shown(*decoded), shown(expected));

  // The scan sees the decoded text: the same tags at the same lines and
  // columns as in the UTF-8 file.
  const vouchline::Language& rust = *vouchline::language_for_path("a.rs");
  const vouchline::FileScan wide = vouchline::scan_file(rust, bytes, {});
  const vouchline::FileScan narrow = vouchline::scan_file(rust, *decoded, {});
  FUZZ_CHECK(wide.tags.size() == narrow.tags.size(), "{}: {} tags, {} in its UTF-8 text",
             shown(bytes), wide.tags.size(), narrow.tags.size());
  for (std::size_t i = 0; i < wide.tags.size(); ++i) {
    const vouchline::Tag& a = wide.tags[i];
    const vouchline::Tag& b = narrow.tags[i];
    FUZZ_CHECK(a.line == b.line && a.column == b.column && a.requirement_id == b.requirement_id,
               "{}: tag {} at {}:{}, in its UTF-8 text at {}:{}", shown(bytes), i, a.line, a.column,
               b.line, b.column);
  }
  return 0;
}
