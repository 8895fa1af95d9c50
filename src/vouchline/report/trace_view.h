#pragma once

// What `vouchline trace` and `vouchline list` show of a checked project: a
// close look at named requirements, and the requirements as a tree, one line
// each.

#include <cstdint>
#include <string>
#include <vector>

#include "vouchline/report/shown_paths.h"
#include "vouchline/trace/findings.h"

namespace vouchline {

// The positions in the report's requirements of `ids`, each once, in the
// order first named; an id the report does not hold is passed over (the
// check refuses undeclared ids before it scans).
std::vector<std::uint32_t> traced_requirements(const CheckReport& report,
                                               const std::vector<std::string>& ids);

// The human view of the requirements at `positions`, a block each, blank
// lines between: the id and title, level, where it is declared, its text
// (indented), its state, its parents and children with their states, then per
// stage whether it is required and complete, and every tag at `path:line`, in
// place or misplaced with the reason (the message of its misplaced_tag
// finding). Paths are shown as `paths` shows them;
// every text is made printable, line by line.
std::string render_trace(const CheckReport& report, const std::vector<std::uint32_t>& positions,
                         const ShownPaths& paths = {});

// The same as one JSON object: "tool", "complete" (every requirement shown
// is), and "requirements", each as the JSON report writes it, with the
// states of its parents and children ("parentStates", "childStates": id and
// complete) and each tag's "reason" (the misplaced message, or null).
// Project-relative paths; invalid UTF-8 repaired.
std::string render_trace_json(const CheckReport& report,
                              const std::vector<std::uint32_t>& positions);

// The requirements in tree order (requirement_tree), one line each, indented
// two spaces a level, as the human report's tree has them (tree_row_text).
// With `incomplete_only`, only the incomplete ones, each at its own depth and
// none mentioned twice.
std::string render_requirement_list(const CheckReport& report, bool incomplete_only);

}  // namespace vouchline
