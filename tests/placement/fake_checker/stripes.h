#pragma once

#include <cstddef>

namespace placement::testing_fake {

// The byte at `offset` of `stream` (0 standard output, 1 standard error) in
// the fake checker's "stripes" mode. The two streams differ everywhere and
// the pattern's period is no power of two, so a chunk lost, repeated or
// delivered to the wrong stream changes what is read.
inline char stripe_byte(int stream, std::size_t offset) {
  const std::size_t value = offset % 251 + offset / 65521 + static_cast<std::size_t>(stream) * 97;
  return static_cast<char>(value & 0xFF);
}

}  // namespace placement::testing_fake
