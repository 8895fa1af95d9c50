#pragma once

// What the requirement readers share: the list of problems they gather before
// they answer, and the checks of the fields every source can give (stages,
// parents, ids), so that a fault reads the same whichever file holds it.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"

namespace vouchline {

// One fault in a requirement file.
struct SourceProblem {
  SourcePosition at;
  std::string message;
};

// Every fault of one file, gathered so that one run names them all.
class SourceProblems {
 public:
  // Records "<subject>: found <found>; allowed: <allowed>".
  void add(SourcePosition at, std::string_view subject, std::string_view found,
           std::string_view allowed);
  // Records a message worded by the caller.
  void add(SourcePosition at, std::string message);

  bool empty() const { return list_.empty(); }

  // All of them as one "manifest_error" at "<source>:<line>:<column>", in
  // the order they stand in the file (ties in the order found): the first is
  // the error, the rest its `more`. Only when not empty().
  Error error(std::string_view source) &&;

 private:
  std::vector<SourceProblem> list_;
};

// Whitespace as the readers take it between words: space, tab, line ends.
constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `text` without the whitespace at either end.
std::string_view trim_blanks(std::string_view text);

// Replaces every run of whitespace in `text` by one space and trims it: a
// title is one line however it was written.
void collapse_blanks(std::string& text);

// "<source>:<line>:<column>", or the source alone for line 0.
std::string source_location(std::string_view source, SourcePosition at);

// Text as a message quotes it: in double quotes, control characters escaped
// so that the message stays one line, and cut to a length a line can show.
std::string quoted_found(std::string_view text);

// Calls visit(entry, offset) for each entry of a comma-separated list, its
// whitespace trimmed; `offset` is where the entry starts in `list` (where it
// would, for an empty one). An empty or blank list has no entries; "a,,b"
// has an empty one.
template <class Visit>
void for_each_listed(std::string_view list, Visit&& visit) {
  if (trim_blanks(list).empty()) return;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string_view::npos) comma = list.size();
    std::size_t b = at;
    std::size_t e = comma;
    while (b < e && is_blank(list[b])) ++b;
    while (e > b && is_blank(list[e - 1])) --e;
    visit(list.substr(b, e - b), b);
    at = comma + 1;
  }
}

// Adds a stage named in a source to `requirement` (`subject` names the field:
// "Stages", an attribute). An empty entry, a name that is no stage (with the
// stage it most likely meant, when one is close) and a stage named twice are
// problems at `at`.
void add_stage(std::string_view name, SourcePosition at, std::string_view subject,
               Requirement& requirement, SourceProblems& problems);

// Adds a parent id to `requirement`, once however often it is named; an
// empty one or one breaking the id rule is a problem at `at`.
void add_parent(std::string_view id, SourcePosition at, std::string_view subject,
                Requirement& requirement, SourceProblems& problems);

// The ids a file declares, each with the line of its first declaration.
// It keeps views: each id must stay where it is while the table is used.
class DeclaredIds {
 public:
  void reserve(std::size_t count) { first_lines_.reserve(count); }

  // Records `id` declared at `at`; an id declared before is a problem naming
  // both lines.
  void declare(std::string_view id, SourcePosition at, std::string_view subject,
               SourceProblems& problems);

 private:
  std::unordered_map<std::string_view, std::size_t> first_lines_;
};

// Checks a requirement's own id: a problem at `at` unless it keeps the id
// rule; then declares it in `ids`, which keeps the view.
void check_id(std::string_view id, SourcePosition at, std::string_view subject, DeclaredIds& ids,
              SourceProblems& problems);

}  // namespace vouchline
