#include "placement/runs/utf8.h"

namespace placement {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bounds of the second byte of a sequence led by `lead`; later
// continuation bytes are always 0x80..0xBF. Excludes overlongs, surrogates
// and code points above U+10FFFF.
struct Shape {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

Shape shape_of(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const Shape shape = shape_of(lead);
    if (shape.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Count how many bytes after the lead still fit the sequence.
    std::size_t taken = 1;
    while (taken < shape.length && i + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      const unsigned char low = taken == 1 ? shape.low : 0x80;
      const unsigned char high = taken == 1 ? shape.high : 0xBF;
      if (next < low || next > high) break;
      ++taken;
    }
    if (taken == shape.length) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

}  // namespace placement
