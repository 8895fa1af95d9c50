#include "vouchline/lex/text_decode.h"

#include <cstddef>
#include <cstdint>

#include "vouchline/core/text.h"

namespace vouchline {
namespace {

enum class Form { utf16le, utf16be, utf32le, utf32be };

struct Mark {
  std::string_view bytes;
  Form form;
};

// UTF-32LE's mark begins with UTF-16LE's, so the longer marks come first.
constexpr Mark kMarks[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), Form::utf32le},
    {std::string_view("\x00\x00\xFE\xFF", 4), Form::utf32be},
    {std::string_view("\xFF\xFE", 2), Form::utf16le},
    {std::string_view("\xFE\xFF", 2), Form::utf16be},
};

constexpr char32_t kReplacement = 0xFFFD;

// The unsigned value of `width` bytes at `at`, in the byte order of `big`.
std::uint32_t unit_at(std::string_view s, std::size_t at, std::size_t width, bool big) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const std::size_t i = big ? at + k : at + width - 1 - k;
    value = (value << 8) | static_cast<unsigned char>(s[i]);
  }
  return value;
}

bool is_high_surrogate(std::uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

std::string decode_utf16(std::string_view s, bool big) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);  // at most 3 bytes of UTF-8 per 2 bytes
  std::size_t at = 0;
  while (s.size() - at >= 2) {
    const std::uint32_t unit = unit_at(s, at, 2, big);
    at += 2;
    if (is_high_surrogate(unit) && s.size() - at >= 2) {
      const std::uint32_t next = unit_at(s, at, 2, big);
      if (is_low_surrogate(next)) {
        at += 2;
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        continue;
      }
    }
    // A high surrogate with only one byte after it is one incomplete pair at
    // the end; any other surrogate not in a pair stands for nothing, and the
    // unit after it is decoded on its own.
    if (is_high_surrogate(unit) && s.size() - at == 1) at = s.size();
    append_utf8(out, is_high_surrogate(unit) || is_low_surrogate(unit) ? kReplacement : unit);
  }
  if (at < s.size()) append_utf8(out, kReplacement);  // an odd byte at the end
  return out;
}

std::string decode_utf32(std::string_view s, bool big) {
  std::string out;
  out.reserve(s.size());  // at most 4 bytes of UTF-8 per 4 bytes
  std::size_t at = 0;
  for (; s.size() - at >= 4; at += 4) {
    const std::uint32_t unit = unit_at(s, at, 4, big);
    const bool valid = unit <= 0x10FFFF && !is_high_surrogate(unit) && !is_low_surrogate(unit);
    append_utf8(out, valid ? unit : kReplacement);
  }
  if (at < s.size()) append_utf8(out, kReplacement);  // one to three bytes at the end
  return out;
}

}  // namespace

std::optional<std::string> decode_marked_text(std::string_view bytes) {
  for (const Mark& mark : kMarks) {
    if (!bytes.starts_with(mark.bytes)) continue;
    const std::string_view body = bytes.substr(mark.bytes.size());
    switch (mark.form) {
      case Form::utf16le:
        return decode_utf16(body, false);
      case Form::utf16be:
        return decode_utf16(body, true);
      case Form::utf32le:
        return decode_utf32(body, false);
      case Form::utf32be:
        return decode_utf32(body, true);
    }
  }
  return std::nullopt;
}

}  // namespace vouchline
