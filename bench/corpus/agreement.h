#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus_text.h"
#include "vouchline/core/error.h"

namespace vouchline::bench {

// One line of truth.tsv.
struct TruthRow {
  std::string path;
  std::size_t line = 0;
  std::string stage;
  std::string id;
  Verdict verdict = Verdict::in_place;
};

// Parses truth.tsv; an error names the first malformed line.
Result<std::vector<TruthRow>> parse_truth(std::string_view text);

// One tag on which the report and the truth differ.
struct Difference {
  std::string kind;   // "missing", "invented", "wrong", "inconsistent"
  std::string where;  // "path:line [stage->id]"
  std::string detail;
};

struct Agreement {
  std::size_t truth_tags = 0;
  std::size_t agreed = 0;
  std::size_t missing = 0;
  std::size_t invented = 0;
  std::size_t wrong = 0;
  std::size_t inconsistent = 0;   // a misplaced flag without its finding, or the reverse
  std::vector<Difference> first;  // the first differences, in truth order then report order

  bool exact() const {
    return agreed == truth_tags && missing == 0 && invented == 0 && wrong == 0 && inconsistent == 0;
  }
};

// Compares a `vouchline check --json` report with the truth tag for tag,
// keeping at most `keep` differences. An error when the report lacks a field.
Result<Agreement> compare(const std::vector<TruthRow>& truth, const nlohmann::json& report,
                          std::size_t keep = 20);

// "agreement: N of N tags, 0 missing, 0 invented, 0 wrong verdicts".
std::string summary_line(const Agreement& agreement);

}  // namespace vouchline::bench
