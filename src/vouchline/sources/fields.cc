/*
 * Shared checks for requirement readers: gather problems, join them into one error, tidy
 * whitespace, quote text found, and check stage, parent and id fields. Each check records a
 * problem and returns, so a reader keeps going and reports every fault in one run. Callers call
 * add() while reading, then error() once at the end, and only if empty() is false. DeclaredIds
 * keys its table by views into the caller's text.
 */
#include "vouchline/sources/fields.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "vouchline/core/model.h"
#include "vouchline/core/spelling.h"
#include "vouchline/core/text.h"

namespace vouchline {

namespace {

// quoted_found shows at most this many bytes and adds an ellipsis when it cuts.
constexpr std::size_t kShownBytes = 80;
constexpr std::string_view kStageList = "doc, impl, unit, int";

}  // namespace

void SourceProblems::add(SourcePosition at, std::string_view subject, std::string_view found,
                         std::string_view allowed) {
  list_.push_back({at, fmt::format("{}: found {}; allowed: {}", subject, found, allowed)});
}

void SourceProblems::add(SourcePosition at, std::string message) {
  list_.push_back({at, std::move(message)});
}

Error SourceProblems::error(std::string_view source) && {
  const auto rank = [](const SourceProblem& p) {
    return std::pair(p.at.line == 0 ? std::numeric_limits<std::size_t>::max() : p.at.line,
                     p.at.column);
  };
  // A stable sort keeps problems at the same place in the order they were found.
  std::stable_sort(list_.begin(), list_.end(), [&](const SourceProblem& a, const SourceProblem& b) {
    return rank(a) < rank(b);
  });
  const auto as_error = [&](SourceProblem& p) {
    return Error{"manifest_error", source_location(source, p.at), std::move(p.message)};
  };
  // Needs at least one problem, since front() on an empty list is undefined.
  Error first = as_error(list_.front());
  first.more.reserve(list_.size() - 1);
  for (std::size_t i = 1; i < list_.size(); ++i) first.more.push_back(as_error(list_[i]));
  return first;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

void collapse_blanks(std::string& text) {
  // `out` never passes the read position, so the string is rewritten in place. `space` is set only
  // after a written character, so leading blanks are dropped and trailing ones never written. For
  // example, "  a \t b  " becomes "a b".
  std::size_t out = 0;
  bool space = false;
  for (const char c : text) {
    if (is_blank(c)) {
      space = out > 0;
      continue;
    }
    if (space) text[out++] = ' ';
    space = false;
    text[out++] = c;
  }
  text.resize(out);
}

std::string source_location(std::string_view source, SourcePosition at) {
  if (at.line == 0) return std::string(source);
  return fmt::format("{}:{}:{}", source, at.line, at.column);
}

std::string quoted_found(std::string_view text) {
  const std::string_view shown = utf8_prefix(text, kShownBytes);
  std::string out = toml_quoted(shown);
  if (shown.size() < text.size()) out += "…";
  return out;
}

void add_stage(std::string_view name, SourcePosition at, std::string_view subject,
               Requirement& requirement, SourceProblems& problems) {
  if (name.empty()) {
    problems.add(at, subject, "an empty entry",
                 fmt::format("stage names separated by commas ({})", kStageList));
    return;
  }
  const std::optional<Stage> stage = parse_stage(name);
  if (!stage) {
    std::string allowed(kStageList);
    const std::string_view nearest = nearest_stage(name);
    // A guess is offered only when the nearest stage is at most two edits away.
    if (spelling_distance(name, nearest, 2) <= 2) {
      allowed += fmt::format("; did you mean {}?", nearest);
    }
    problems.add(at, subject, quoted_found(name), allowed);
    return;
  }
  std::vector<Stage>& stages = requirement.required_stages;
  // The repeated stage is reported and the first one kept.
  if (std::find(stages.begin(), stages.end(), *stage) != stages.end()) {
    problems.add(at, subject, quoted_found(name) + " twice", "each stage once");
    return;
  }
  stages.push_back(*stage);
}

void add_parent(std::string_view id, SourcePosition at, std::string_view subject,
                Requirement& requirement, SourceProblems& problems) {
  if (!is_taggable_id(id)) {
    problems.add(at, subject, id.empty() ? std::string("an empty entry") : quoted_found(id),
                 kIdRule);
    return;
  }
  std::vector<std::string>& parents = requirement.parents;
  // A repeated parent is dropped silently, unlike a repeated stage.
  if (std::find(parents.begin(), parents.end(), id) == parents.end()) parents.emplace_back(id);
}

void DeclaredIds::declare(std::string_view id, SourcePosition at, std::string_view subject,
                          SourceProblems& problems) {
  // emplace keeps the first line, so on a repeat `first->second` still holds the line of the first
  // declaration.
  const auto [first, inserted] = first_lines_.emplace(id, at.line);
  if (inserted) return;
  problems.add(at, subject,
               fmt::format("{} on line {}, already declared on line {}", quoted_found(id), at.line,
                           first->second),
               "each id once");
}

void check_id(std::string_view id, SourcePosition at, std::string_view subject, DeclaredIds& ids,
              SourceProblems& problems) {
  if (!is_taggable_id(id)) {
    // A malformed id is reported and not declared, so it can never be flagged as a duplicate.
    problems.add(at, subject, id.empty() ? std::string("an empty id") : quoted_found(id), kIdRule);
    return;
  }
  ids.declare(id, at, subject, problems);
}

}  // namespace vouchline
