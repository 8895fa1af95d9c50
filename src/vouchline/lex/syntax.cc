#include "vouchline/lex/syntax.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace vouchline {

namespace {

// Calls `found(offset)` for every line break of `text`, in order, looking at
// 16 bytes at a time where the machine allows.
template <class Found>
void for_each_break(std::string_view text, Found found) {
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
    // Clearing the lowest set bit each turn reports the breaks of a block in ascending order.
    for (; mask != 0; mask &= mask - 1) found(i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == '\n') found(i);
  }
}

}  // namespace

std::size_t find_byte_of(std::string_view text, std::size_t i, char a, char b, char c) {
  const char* s = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                     _mm_cmpeq_epi8(block, vc));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    // The lowest set bit is the earliest match in the block, so the first hit is returned at once.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == a || s[i] == b || s[i] == c) return i;
  }
  return n;
}

std::size_t count_line_breaks(std::string_view text) {
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each byte lane counts the line breaks it sees (a match is -1, so it is
  // subtracted) for up to 255 blocks before the lanes are summed: no
  // population count per block, which the baseline instruction set lacks.
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const std::size_t blocks_end = n - n % 16;
  while (i < blocks_end) {
    // A byte lane wraps after 255 counts, so each batch stops at 255 blocks: 4097 line breaks make
    // 256 full blocks, counted as 255 and then 1, plus one tail byte.
    const std::size_t stop = std::min(blocks_end, i + std::size_t{255} * 16);
    __m128i lanes = zero;
    for (; i < stop; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, newline));
    }
    // Summing absolute differences against zero adds the eight lanes of each half into two 64-bit
    // totals.
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < n; ++i) count += s[i] == '\n' ? 1 : 0;
  return count;
}

void LineIndex::index_to(std::size_t offset) const {
  if (offset <= indexed_ || indexed_ >= text_.size()) return;
  constexpr std::size_t kBlock = std::size_t{16} * 1024;
  // At least a 16 KiB block per call, so many small forward queries do not each rescan a sliver.
  const std::size_t end = std::min(text_.size(), std::max(offset, indexed_ + kBlock));
  const std::size_t base = indexed_;
  for_each_break(text_.substr(base, end - base),
                 [&](std::size_t at) { starts_.push_back(base + at + 1); });
  indexed_ = end;
}

std::size_t LineIndex::line_of(std::size_t offset) const {
  index_to(offset);
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                  starts_.begin());
}

std::size_t LineIndex::line_start(std::size_t line) const {
  while (starts_.size() < line && indexed_ < text_.size()) index_to(indexed_ + 1);
  return starts_[line - 1];
}

std::size_t LineIndex::line_count() const {
  // A text ending in a break counts an empty last line after it.
  index_to(text_.size());
  return starts_.size();
}

}  // namespace vouchline
