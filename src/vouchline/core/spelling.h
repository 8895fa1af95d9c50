#pragma once

// Near spellings: what a misspelt stage or requirement id most likely meant,
// so that a finding can name it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vouchline {

// The number of edits (a letter inserted, removed or changed, or two
// neighbours swapped) between `a` and `b` with ASCII case ignored, or
// `limit` + 1 when it is more than `limit`.
std::size_t spelling_distance(std::string_view a, std::string_view b, std::size_t limit);

// The stage name nearest to `word` ("units" -> "unit", "uint" -> "unit"), the
// first of doc, impl, unit, int on a tie.
std::string_view nearest_stage(std::string_view word);

// Whether `id` has the look of a requirement id: a letter, a digit and one of
// '-', '_', '.', ':' ("REQ-A-001", "R-1"), where a word or a number
// ("trait", "1", "i64") has not.
bool looks_like_requirement_id(std::string_view id);

// The declared ids, looked up by how an id that none of them is was most
// likely meant. The same id but for case is found at once; the nearest one
// within two edits takes a pass over every declared id, so each distinct
// spelling is looked up once and remembered, and a run spends at most
// `budget` comparisons on such passes: a tree full of undeclared ids against
// a large manifest gets its findings, some without a suggestion, in time.
class IdSpellings {
 public:
  static constexpr std::size_t kDefaultBudget = 100'000'000;

  explicit IdSpellings(const std::vector<std::string_view>& declared,
                       std::size_t budget = kDefaultBudget);

  struct Match {
    std::string_view id;       // as declared
    std::size_t distance = 0;  // edits with case ignored; 0: the same but for case
  };

  // The declared id that `id` equals but for case, else the nearest within
  // two edits (case ignored), the first declared on a tie; nothing when none
  // is that near, or when the budget is spent.
  std::optional<Match> nearest(std::string_view id);

 private:
  struct Declared {
    std::string_view id;
    std::uint64_t letters = 0;  // which characters it holds, folded into 64 bits
  };
  std::vector<Declared> declared_;
  std::unordered_map<std::string, std::string_view> by_lowered_;  // the first declared of each
  std::unordered_map<std::string, std::optional<Match>> seen_;
  std::size_t budget_;
};

}  // namespace vouchline
