/*
 * Builds the failure texts for the comparison and plain-condition checks and hands them to fail,
 * which throws them as a Failure.
 */
#include "placement/harness/checks.h"

namespace placement {

namespace detail {

std::string comparison_report(std::string_view op, std::optional<std::string_view> custom,
                              const std::string& left, const std::string& right) {
  std::string out = fmt::format("assertion `left {} right` failed", op);
  if (custom) {
    out += ": ";
    out += *custom;
  }
  // The two spaces before left line its colon up with the one after right.
  out += "\n  left: " + left + "\n right: " + right;
  return out;
}

}  // namespace detail

void check_condition(bool holds, std::string_view condition_text, std::source_location where) {
  if (!holds) fail("assertion failed: " + std::string(condition_text), where);
}

}  // namespace placement
