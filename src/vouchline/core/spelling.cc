#include "vouchline/core/spelling.h"

#include <algorithm>
#include <array>
#include <bit>

#include "vouchline/core/model.h"

namespace vouchline {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A bit per character class, case ignored: letters and digits each their
// own, the rest shared. Two texts within d edits differ in at most 2d of the
// characters they hold, so in at most 2d of these bits: most declared ids are
// ruled out by one comparison before any table is filled.
std::uint64_t letter_bits(std::string_view text) {
  std::uint64_t bits = 0;
  for (const char raw : text) {
    const char c = lower(raw);
    unsigned bit = 0;
    if (c >= 'a' && c <= 'z') {
      bit = static_cast<unsigned>(c - 'a');
    } else if (c >= '0' && c <= '9') {
      bit = 26 + static_cast<unsigned>(c - '0');
    } else {
      bit = 36 + static_cast<unsigned char>(c) % 28;
    }
    bits |= std::uint64_t{1} << bit;
  }
  return bits;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

std::size_t spelling_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t over = limit + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return over;
  // Three rows of the table (the one before last, for swaps); each row's
  // smallest cell only grows, so a row past the limit ends the count. Ids
  // are short: their rows fit on the stack.
  constexpr std::size_t kShort = 64;
  std::array<std::size_t, 3 * (kShort + 1)> cells;
  std::vector<std::size_t> more;
  std::size_t* base = cells.data();
  if (b.size() > kShort) {
    more.resize(3 * (b.size() + 1));
    base = more.data();
  }
  std::size_t* before = base;
  std::size_t* last = base + b.size() + 1;
  std::size_t* row = base + 2 * (b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t smallest = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      std::size_t cell = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        cell = std::min(cell, before[j - 2] + 1);
      }
      row[j] = cell;
      smallest = std::min(smallest, cell);
    }
    if (smallest > limit) return over;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[b.size()], over);
}

std::string_view nearest_stage(std::string_view word) {
  std::string_view best;
  std::size_t best_distance = 0;
  for (std::string_view stage : kStageNames) {
    const std::size_t d = spelling_distance(word, stage, word.size() + stage.size());
    if (best.empty() || d < best_distance) {
      best = stage;
      best_distance = d;
    }
  }
  return best;
}

bool looks_like_requirement_id(std::string_view id) {
  bool letter = false;
  bool digit = false;
  bool separator = false;
  for (const char c : id) {
    letter = letter || (lower(c) >= 'a' && lower(c) <= 'z');
    digit = digit || (c >= '0' && c <= '9');
    separator = separator || c == '-' || c == '_' || c == '.' || c == ':';
  }
  return letter && digit && separator;
}

IdSpellings::IdSpellings(const std::vector<std::string_view>& declared, std::size_t budget)
    : budget_(budget) {
  declared_.reserve(declared.size());
  by_lowered_.reserve(declared.size());
  for (std::string_view id : declared) {
    declared_.push_back(Declared{id, letter_bits(id)});
    by_lowered_.emplace(lowered(id), id);
  }
}

std::optional<IdSpellings::Match> IdSpellings::nearest(std::string_view id) {
  constexpr std::size_t kLimit = 2;
  if (auto same = by_lowered_.find(lowered(id)); same != by_lowered_.end()) {
    return Match{same->second, 0};
  }
  if (auto seen = seen_.find(std::string(id)); seen != seen_.end()) return seen->second;
  if (budget_ < declared_.size()) return std::nullopt;
  budget_ -= declared_.size();
  const std::uint64_t bits = letter_bits(id);
  std::optional<Match> best;
  for (const Declared& d : declared_) {
    if (std::popcount(bits ^ d.letters) > static_cast<int>(2 * kLimit)) continue;
    const std::size_t distance =
        spelling_distance(id, d.id, best ? std::min(best->distance, kLimit) : kLimit);
    if (distance <= kLimit && (!best || distance < best->distance)) best = Match{d.id, distance};
  }
  seen_.emplace(std::string(id), best);
  return best;
}

}  // namespace vouchline
