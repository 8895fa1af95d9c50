#pragma once

// The baseline: the findings a project has accepted for now, kept in a file
// beside it, so that a tree with many findings can gate only on new ones.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"
#include "vouchline/trace/findings.h"

namespace vouchline {

// The baseline file's format; a file of another version is refused.
inline constexpr int kBaselineFormat = 1;

// Where `vouchline baseline` writes, relative to the project root, when
// neither -o nor the manifest's [check] baseline names a file.
inline constexpr std::string_view kDefaultBaselineName = "vouchline-baseline.json";

// Each finding's fingerprint, in order: a hash of what identifies it apart
// from its line (code, requirement, stage, file and tag text), then ":" and
// how many findings up to this one share that identity, counted from 1.
// Moving lines changes neither part; the SARIF report and the baseline both
// use it. A finding that already carries one keeps it.
std::vector<std::string> finding_fingerprints(const std::vector<Finding>& findings);

// Gives every finding its fingerprint (Finding::fingerprint).
void assign_fingerprints(std::vector<Finding>& findings);

struct Baseline {
  std::string tool_version;            // the version that wrote it
  std::vector<BaselineEntry> entries;  // sorted by code, path, fingerprint
};

// The entries for these findings (which carry fingerprints), sorted by code,
// path and fingerprint.
std::vector<BaselineEntry> baseline_entries(const std::vector<Finding>& findings);

// The baseline file's text: pretty-printed JSON with sorted keys, one member
// a line, ending in a line feed, so that a change reads well in a diff.
std::string render_baseline(const std::vector<BaselineEntry>& entries);

// Reads a baseline file's text; `source` names it in errors. Errors are
// "manifest_error" at "source[:line:column]": text that is not JSON (or is
// cut short), a format version other than kBaselineFormat (saying whether it
// is older or newer and what to do), a missing or mistyped member, a finding
// code no kind has, or a fingerprint twice.
Result<Baseline> parse_baseline(std::string_view text, std::string_view source);

// Reads the baseline at `path` (absolute, or relative to the current
// directory), which must lie inside the project at `project_root`: a link
// is followed only to a file inside it. Errors name `shown` (the path as the
// user gave it): "io_error" for a missing, unreadable or too large file or
// one that lies or leads outside the project (a file over kMaxFileBytes is too large), else
// parse_baseline's.
Result<Baseline> load_baseline(const std::string& project_root, const std::string& path,
                               std::string_view shown);

// Moves the findings whose fingerprint is in `baseline` from the report's
// findings to its baselined ones, and lists the entries no finding matched
// as fixed.
void apply_baseline(const Baseline& baseline, CheckReport& report);

}  // namespace vouchline
