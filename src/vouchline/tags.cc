#include "vouchline/tags.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vouchline {

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_id_char(char c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The edit distance between the lower-cased `word` and `stage`, or 3 when it
// is more than 2. Stage names are short, so one row of at most 7 cells does.
std::size_t near_distance(std::string_view word, std::string_view stage) {
  if (word.size() > stage.size() + 2 || stage.size() > word.size() + 2) return 3;
  std::size_t row[7];
  for (std::size_t j = 0; j <= stage.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= word.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= stage.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {above + 1, row[j - 1] + 1, diagonal + (lower(word[i - 1]) == stage[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return std::min<std::size_t>(row[stage.size()], 3);
}

// A stage word makes a tag when it names a stage or is a likely misspelling
// of one: the same letters in another case, or one or two letters away.
// Other words ("[Idle->Running]") are prose.
bool tag_stage(std::string_view word) {
  for (std::string_view stage : {"doc", "impl", "unit", "int"}) {
    if (near_distance(word, stage) <= 2) return true;
  }
  return false;
}

// Reads a tag whose "[" stands at `at`; the scan stops at the first byte that
// does not fit, so a failed attempt costs no more than the bytes it passed.
bool read_tag(std::string_view s, std::size_t at, std::string_view& stage, std::string_view& id) {
  std::size_t i = at + 1;
  const std::size_t stage_begin = i;
  while (i < s.size() && is_letter(s[i])) ++i;
  if (i == stage_begin || s.size() - i < 2 || s[i] != '-' || s[i + 1] != '>') return false;
  stage = s.substr(stage_begin, i - stage_begin);
  if (!tag_stage(stage)) return false;
  i += 2;
  const std::size_t id_begin = i;
  if (i >= s.size() || !(is_letter(s[i]) || is_digit(s[i]))) return false;
  while (i < s.size() && is_id_char(s[i])) ++i;
  if (i >= s.size() || s[i] != ']') return false;
  id = s.substr(id_begin, i - id_begin);
  return true;
}

// True when the "->" at `arrow` is the arrow of a tag-shaped text.
bool tag_around_arrow(std::string_view s, std::size_t arrow) {
  std::size_t begin = arrow;
  while (begin > 0 && is_letter(s[begin - 1])) --begin;
  if (begin == arrow || begin == 0 || s[begin - 1] != '[') return false;
  std::string_view stage;
  std::string_view id;
  return read_tag(s, begin - 1, stage, id);
}

}  // namespace

bool has_tag_text(std::string_view text) {
  // Every tag holds "->"; the arrows are found 16 bytes at a time and only
  // they are looked at closely.
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i dash = _mm_set1_epi8('-');
  const __m128i gt = _mm_set1_epi8('>');
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, dash), _mm_cmpeq_epi8(b, gt))));
    for (; mask != 0; mask &= mask - 1) {
      if (tag_around_arrow(text, i + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
    }
  }
#endif
  for (; i + 1 < n; ++i) {
    if (s[i] == '-' && s[i + 1] == '>' && tag_around_arrow(text, i)) return true;
  }
  return false;
}

std::vector<FoundTag> find_tags(std::string_view text, std::span<const Span> spans,
                                const LineIndex& lines) {
  std::vector<FoundTag> found;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Span& span = spans[k];
    if (!span.holds_tags()) continue;
    const std::string_view body = text.substr(span.begin, span.end - span.begin);
    const char* data = body.data();
    for (const void* hit = std::memchr(data, '[', body.size()); hit != nullptr;) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      std::string_view stage;
      std::string_view id;
      if (read_tag(body, at, stage, id)) {
        const std::size_t offset = span.begin + at;
        const std::size_t line = lines.line_of(offset);
        found.push_back(FoundTag{
            Tag{std::string(stage), std::string(id), line, offset - lines.line_start(line) + 1},
            offset, k});
      }
      hit = at + 1 < body.size() ? std::memchr(data + at + 1, '[', body.size() - at - 1) : nullptr;
    }
  }
  return found;
}

}  // namespace vouchline
