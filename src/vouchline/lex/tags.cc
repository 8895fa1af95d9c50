#include "vouchline/lex/tags.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vouchline/core/model.h"
#include "vouchline/core/text.h"

namespace vouchline {

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::size_t longest_stage_name() {
  std::size_t longest = 0;
  for (std::string_view stage : kStageNames) longest = std::max(longest, stage.size());
  return longest;
}

// The edit distance between the lower-cased `word` and `stage`, or 3 when it
// is more than 2. Stage names are short, so one row on the stack does.
std::size_t near_distance(std::string_view word, std::string_view stage) {
  if (word.size() > stage.size() + 2 || stage.size() > word.size() + 2) return 3;
  std::size_t row[longest_stage_name() + 1];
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
  if (parse_stage(word)) return true;
  for (std::string_view stage : kStageNames) {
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
  if (i >= s.size() || !is_id_char(s[i], true)) return false;
  while (i < s.size() && is_id_char(s[i], false)) ++i;
  if (i >= s.size() || s[i] != ']') return false;
  id = s.substr(id_begin, i - id_begin);
  return true;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A stage's name in any case ("impl", "IMPL", "Impl"): the only word a
// near-miss may hold as its stage. A misspelt stage in a misspelt tag is too
// far from a tag to call it one ("[i-1]" is an index).
bool stage_name_any_case(std::string_view word) {
  for (std::string_view stage : kStageNames) {
    if (word.size() != stage.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) same = lower(word[k]) == stage[k];
    if (same) return true;
  }
  return false;
}

// The arrows a near-miss may be written with instead of "->"; longest first,
// so "-->" is not read as "-" followed by an id starting "->".
constexpr std::string_view kArrows[] = {"-->", "->", "=>", "\xE2\x86\x92", "-"};

// Reads a near-miss whose "[" stands at `at`: "[", blanks, a stage name in
// any case, blanks, an arrow of kArrows, blanks, an id, blanks, "]", with a
// blank somewhere or an arrow other than "->". Like read_tag it stops at the
// first byte that does not fit, and never reads past a "[" after `at`.
std::optional<NearMiss> read_near_miss(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  auto blanks = [&] {
    const std::size_t begin = i;
    while (i < s.size() && is_blank(s[i])) ++i;
    return i != begin;
  };
  const bool after_open = blanks();
  const std::size_t stage_begin = i;
  while (i < s.size() && is_letter(s[i])) ++i;
  const std::string_view stage = s.substr(stage_begin, i - stage_begin);
  if (!stage_name_any_case(stage)) return std::nullopt;
  const bool before_arrow = blanks();
  std::string_view arrow;
  for (std::string_view candidate : kArrows) {
    if (s.substr(i, candidate.size()) == candidate) {
      arrow = candidate;
      break;
    }
  }
  if (arrow.empty()) return std::nullopt;
  i += arrow.size();
  const bool after_arrow = blanks();
  const std::size_t id_begin = i;
  if (i >= s.size() || !is_id_char(s[i], true)) return std::nullopt;
  while (i < s.size() && is_id_char(s[i], false)) ++i;
  const std::string_view id = s.substr(id_begin, i - id_begin);
  const bool before_close = blanks();
  if (i >= s.size() || s[i] != ']') return std::nullopt;
  NearMiss out;
  auto fault = [&](std::string_view what) {
    if (!out.fault.empty()) out.fault += ", ";
    out.fault += what;
  };
  if (after_open) fault("a space after \"[\"");
  if (before_arrow) fault("a space before the arrow");
  if (arrow != "->") fault("the arrow written \"" + std::string(arrow) + "\" for \"->\"");
  if (after_arrow) fault("a space after the arrow");
  if (before_close) fault("a space before \"]\"");
  if (out.fault.empty()) return std::nullopt;  // a tag as written
  out.written = std::string(s.substr(at, i + 1 - at));
  out.stage = std::string(stage);
  out.requirement_id = std::string(id);
  return out;
}

// Whether a tag or a near-miss opens with the "[" at `at`. Most brackets in
// code open an index or a list: one look at the next byte settles those.
bool tag_or_near_miss_at(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size()) return false;
  const char next = s[at + 1];
  if (!is_letter(next) && !is_blank(next)) return false;
  std::string_view stage;
  std::string_view id;
  return read_tag(s, at, stage, id) || read_near_miss(s, at).has_value();
}

}  // namespace

bool has_tag_text(std::string_view text) {
  // Every tag and near-miss opens with "["; the brackets are found 16 bytes at
  // a time and only they are looked at closely.
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('[');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, open)));
    for (; mask != 0; mask &= mask - 1) {
      if (tag_or_near_miss_at(text, i + static_cast<std::size_t>(__builtin_ctz(mask)))) {
        return true;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == '[' && tag_or_near_miss_at(text, i)) return true;
  }
  return false;
}

std::vector<FoundTag> find_tags(std::string_view text, std::span<const Span> spans,
                                const LineIndex& lines, std::vector<NearMiss>* near_misses) {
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
      } else if (near_misses != nullptr) {
        if (std::optional<NearMiss> near = read_near_miss(body, at)) {
          const std::size_t offset = span.begin + at;
          near->line = lines.line_of(offset);
          near->column = offset - lines.line_start(near->line) + 1;
          near_misses->push_back(std::move(*near));
        }
      }
      hit = at + 1 < body.size() ? std::memchr(data + at + 1, '[', body.size() - at - 1) : nullptr;
    }
  }
  return found;
}

}  // namespace vouchline
