#pragma once

// What the fuzz targets share: a check that stops the program on a broken
// property, and a reader that turns fuzz bytes into structured choices.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vouchline_fuzz {

// Prints the broken property with its input-dependent detail and traps, so
// libFuzzer records the input and the replay driver exits with a failure.
[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& why);

// A compact, printable form of bytes for failure messages.
std::string shown(std::string_view bytes);

// Consumes fuzz bytes front to back; once they run out every read gives
// zeros or empty texts, so any input makes a complete structure.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t byte() {
    if (pos_ >= bytes_.size()) return 0;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  bool flag() { return (byte() & 1U) != 0; }
  // A text of up to `max` bytes, its length given by the next byte.
  std::string_view text(std::size_t max) {
    const std::size_t want = byte() % (max + 1);
    const std::size_t n = want < bytes_.size() - pos_ ? want : bytes_.size() - pos_;
    const std::string_view out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  std::string_view rest() {
    const std::string_view out = bytes_.substr(pos_);
    pos_ = bytes_.size();
    return out;
  }
  bool empty() const { return pos_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vouchline_fuzz

#define FUZZ_CHECK(condition, ...)                                                        \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      ::vouchline_fuzz::fail(__FILE__, __LINE__, #condition, ::fmt::format(__VA_ARGS__)); \
    }                                                                                     \
  } while (false)
