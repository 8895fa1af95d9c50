#pragma once

#include <string>
#include <string_view>

#include "vouchline/findings.h"

namespace vouchline {

// The machine-readable report: one JSON object and a line feed. Key order is
// fixed; texts that are not valid UTF-8 are repaired so the output always parses.
std::string render_json(const CheckReport& report);

// The human report: one compiler-style line per finding, a note on
// tag-carrying files no grammar judged, then a one-line summary.
std::string render_human(const CheckReport& report);

// `text` with control characters shown escaped (ESC as \x1b), so that no name or
// message can break a line or rewrite the terminal.
std::string printable(std::string_view text);

}  // namespace vouchline
