// The suite's lossy UTF-8 decoder against a plain reference decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "placement/runs/utf8.h"

namespace {

using vouchline_fuzz::shown;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `at`, or 0. Decodes the code point in
// full and rejects overlong forms, surrogates and values past U+10FFFF.
std::size_t valid_at(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + k]));
  };
  const std::uint32_t lead = b(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t smallest = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(k) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The longest prefix of `s` from `at` that some valid sequence starts with:
// at least 1, so a byte that starts none is replaced alone.
std::size_t maximal_subpart(std::string_view s, std::size_t at) {
  std::size_t best = 1;
  for (std::size_t n = 2; n <= 3 && at + n <= s.size(); ++n) {
    // Is s[at, at+n) a prefix of a valid sequence? Complete it with the
    // smallest continuation bytes that could follow and see.
    bool prefix = false;
    for (unsigned fill = 0x80; fill <= 0xBF && !prefix; ++fill) {
      std::string probe(s.substr(at, n));
      while (probe.size() < 4) probe += static_cast<char>(fill);
      const std::size_t len = valid_at(probe, 0);
      prefix = len > n;
    }
    if (!prefix) break;
    best = n;
  }
  return best;
}

std::string reference_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = valid_at(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += kReplacement;
      i += maximal_subpart(s, i);
    }
  }
  return out;
}

bool valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = valid_at(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string decoded = placement::decode_utf8_lossy(bytes);
  FUZZ_CHECK(valid(decoded), "decoding {} gives invalid {}", shown(bytes), shown(decoded));
  if (valid(bytes))
    FUZZ_CHECK(decoded == bytes, "valid {} changed to {}", shown(bytes), shown(decoded));
  const std::string expected = reference_decode(bytes);
  FUZZ_CHECK(decoded == expected, "{} decodes to {}; expected {}", shown(bytes), shown(decoded),
             shown(expected));
  FUZZ_CHECK(placement::decode_utf8_lossy(decoded) == decoded, "decoding {} twice changes it",
             shown(bytes));
  return 0;
}
