#include "requirement_properties.h"

#include <algorithm>
#include <set>
#include <string>

#include "check.h"
#include "vouchline/core/text.h"

namespace vouchline_fuzz {

namespace {

std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// "<source>:<line>:<column>" with both numbers from 1, the line within the text.
void check_place(const vouchline::Error& error, std::string_view text, std::string_view source) {
  FUZZ_CHECK(error.kind == "manifest_error", "kind {} ({})", error.kind, shown(error.message));
  const std::string prefix = std::string(source) + ":";
  FUZZ_CHECK(error.where.rfind(prefix, 0) == 0, "where {}", shown(error.where));
  const std::string_view place = std::string_view(error.where).substr(prefix.size());
  const std::size_t colon = place.find(':');
  FUZZ_CHECK(colon != std::string_view::npos && colon > 0 && colon + 1 < place.size(),
             "where {} has no line and column", shown(error.where));
  const std::string line(place.substr(0, colon));
  const std::string column(place.substr(colon + 1));
  const auto number = [](const std::string& digits) {
    return !digits.empty() && digits.size() < 12 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  FUZZ_CHECK(number(line) && number(column) && std::stoull(line) >= 1 && std::stoull(column) >= 1,
             "where {}", shown(error.where));
  FUZZ_CHECK(std::stoull(line) <= line_count(text), "where {} past the last line {}",
             shown(error.where), line_count(text));
  FUZZ_CHECK(!error.message.empty() && error.message.find('\n') == std::string::npos, "message {}",
             shown(error.message));
}

}  // namespace

void check_requirements(const vouchline::Result<std::vector<vouchline::Requirement>>& read,
                        std::string_view text, std::string_view source) {
  if (!read) {
    check_place(read.error(), text, source);
    for (const vouchline::Error& more : read.error().more) check_place(more, text, source);
    return;
  }
  std::set<std::string> ids;
  for (const vouchline::Requirement& r : read.value()) {
    FUZZ_CHECK(vouchline::is_taggable_id(r.id), "requirement id {} accepted", shown(r.id));
    FUZZ_CHECK(ids.insert(r.id).second, "id {} twice", shown(r.id));
    FUZZ_CHECK(r.source == source, "source {}", shown(r.source));
    FUZZ_CHECK(r.line >= 1 && r.line <= line_count(text) && r.id_line >= r.line,
               "{} at line {}, id at line {}", shown(r.id), r.line, r.id_line);
    FUZZ_CHECK(r.title.find('\n') == std::string::npos, "title {} of {} spans lines",
               shown(r.title), shown(r.id));
    const std::set<vouchline::Stage> stages(r.required_stages.begin(), r.required_stages.end());
    FUZZ_CHECK(stages.size() == r.required_stages.size(), "a stage twice in {}", shown(r.id));
    FUZZ_CHECK(r.stages_named || r.required_stages.empty(), "{} has stages it does not name",
               shown(r.id));
    const std::set<std::string> parents(r.parents.begin(), r.parents.end());
    FUZZ_CHECK(parents.size() == r.parents.size(), "a parent twice in {}", shown(r.id));
    for (const std::string& parent : r.parents) {
      FUZZ_CHECK(vouchline::is_taggable_id(parent), "parent {} of {}", shown(parent), shown(r.id));
    }
    FUZZ_CHECK(r.parents.empty() == (r.parents_at.line == 0), "{} parents of {} written at line {}",
               r.parents.size(), shown(r.id), r.parents_at.line);
  }
}

}  // namespace vouchline_fuzz
