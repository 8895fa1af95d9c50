#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/model.h"
#include "vouchline/files/walk.h"
#include "vouchline/scan/scan.h"

namespace vouchline {

// Finding codes. Each fails the run when reported.
inline constexpr std::string_view kMisplacedTag = "misplaced_tag";
inline constexpr std::string_view kIncompleteStage = "incomplete_stage";
inline constexpr std::string_view kUnknownStage = "unknown_stage";
inline constexpr std::string_view kUnknownRequirement = "unknown_requirement";
inline constexpr std::string_view kMalformedTag = "malformed_tag";

// What every report says about one kind of finding. The JSON, human, SARIF
// and HTML writers all read this one table, so a kind is described once and
// a writer cannot know a kind the others do not.
struct FindingKind {
  std::string_view code;
  std::string_view criterion;  // the rule the finding breaks, e.g. "tag-placement"
  std::string_view severity;   // "must": the finding fails the run
  bool about_a_tag;            // narrowed to the changed files by --changed-since
  std::string_view rule_name;  // SARIF rule name, e.g. "MisplacedTag"
  std::string_view short_description;
  std::string_view full_description;
  std::string_view help;
};

// Every finding kind, in a fixed order (SARIF results refer to its index).
inline constexpr std::array<FindingKind, 5> kFindingKinds = {{
    {kMisplacedTag, "tag-placement", "must", true, "MisplacedTag",
     "A trace tag stands in the wrong place.",
     "A trace tag must stand directly above the item its stage traces: unit and int tags above "
     "a test function, impl tags above code, doc tags in documentation.",
     "Move the tag so that it stands directly above the item it traces, with no blank line "
     "between them, or change its stage. The message names what the tag landed on."},
    {kIncompleteStage, "coverage", "must", false, "IncompleteStage",
     "A requirement has no tag for a required stage.",
     "Every stage listed in a requirement's required_stages needs at least one trace tag under "
     "the scan roots.",
     "Add a tag [stage->ID] where that stage of the requirement is done (its documentation, "
     "code or tests), or remove the stage from required_stages in vouchline.toml."},
    {kUnknownStage, "tag-syntax", "must", true, "UnknownStage",
     "A trace tag names an unknown stage.",
     "A trace tag names one of the stages doc, impl, unit and int; this one names a likely "
     "misspelling of one.",
     "Correct the stage written in the tag to doc, impl, unit or int; the message names the "
     "nearest."},
    {kUnknownRequirement, "traceability", "must", true, "UnknownRequirement",
     "A trace tag names an undeclared requirement.",
     "Every requirement a trace tag names must be declared in vouchline.toml.",
     "Correct the requirement id in the tag (the message names a declared id within two edits, "
     "when there is one), or declare the requirement in vouchline.toml."},
    {kMalformedTag, "tag-syntax", "must", true, "MalformedTag",
     "A trace tag is written almost, but not quite, as a tag.",
     "Text such as [impl ->R-1], [ impl->R-1 ], [impl=>R-1], [impl-R-1] or a declared id in "
     "another case reads as a trace tag but is not one, so it would trace nothing.",
     "Write the tag as the message shows: [stage->ID], no spaces inside the brackets, the arrow "
     "->, and the id as vouchline.toml declares it."},
}};

// The kind whose code is `code`, or nullptr when no kind has that code.
inline const FindingKind* finding_kind(std::string_view code) {
  for (const FindingKind& kind : kFindingKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

// The kind of a code the table holds, found when compiled:
// kind_named(kMisplacedTag).
consteval const FindingKind& kind_named(std::string_view code) {
  for (const FindingKind& kind : kFindingKinds) {
    if (kind.code == code) return kind;
  }
  throw "no finding kind has this code";
}

// A run may report tens of thousands of findings: the texts every finding of
// a kind shares are views of constants rather than copies.
struct Finding {
  std::string_view code;       // one of the codes above
  std::string_view criterion;  // the rule the finding breaks, e.g. "tag-placement"
  std::string_view severity;   // "must": the finding fails the run
  std::string requirement_id;
  std::string stage;
  std::string_view path;  // project-relative, "/" separated; views the report's file or a constant
  std::size_t line = 0;
  std::string message;
  std::size_t column = 0;  // byte column of the tag's "[", from 1; 0 when it has none
};

// Where one tag stands, as listed under a requirement's stage. The path is a
// view of a copy the report keeps (CheckReport::site_paths).
struct TagSite {
  std::string_view path;
  std::size_t line = 0;
  bool misplaced = false;  // judged misplaced; never while enforcement is off
};

struct StageStatus {
  Stage stage = Stage::doc;
  bool required = false;
  bool complete = false;          // at least one tag of this stage and requirement
  std::span<const TagSite> tags;  // views CheckReport::sites
};

struct RequirementStatus {
  std::string id;
  std::string title;
  bool in_scope = true;               // false when --ids names other requirements
  std::array<StageStatus, 4> stages;  // in kAllStages order

  // True when every required stage is complete.
  bool complete() const {
    for (const StageStatus& s : stages) {
      if (s.required && !s.complete) return false;
    }
    return true;
  }
};

// A tag-carrying file whose language has no placement grammar.
struct UnjudgedFile {
  std::string path;
  std::string language;
  std::size_t tags = 0;
};

// Files under a directory root whose type no language row knows, of one kind:
// the extension as written (".rst"), or for a name without one the name itself
// ("LICENSE", ".gitignore").
struct UnknownType {
  std::string kind;
  std::size_t files = 0;
};

struct Summary {
  std::size_t files_scanned = 0;
  std::size_t tagged_files = 0;
  std::size_t tags = 0;
  std::size_t requirements_in_scope = 0;
  std::size_t requirements_complete = 0;
  std::size_t links_skipped = 0;       // wanted file links not followed
  std::size_t files_changed = 0;       // with --changed-since: files that differ from the revision
  std::size_t files_unknown_type = 0;  // files under a directory root of no known type, not read
};

// One scanned file that holds tags: its project-relative path and what the
// scan found.
struct ScannedFile {
  std::string path;
  std::string language;
  FileScan scan;
  // Per tag, the position of its requirement in the manifest, or kUndeclared;
  // empty until resolved, which the scanning threads do (resolve_requirements).
  std::vector<std::uint32_t> requirement_of;
};

// Everything one run found, ready to be rendered. It moves but does not copy:
// a copy's tag sites would still view the original's files.
struct CheckReport {
  CheckReport() = default;
  CheckReport(CheckReport&&) = default;
  CheckReport& operator=(CheckReport&&) = default;
  CheckReport(const CheckReport&) = delete;
  CheckReport& operator=(const CheckReport&) = delete;

  std::vector<ScannedFile> files;  // the files holding tags, in path order; findings view them
  std::vector<TagSite> sites;      // every stage's tags, stage after stage; stages view them
  std::vector<char> site_paths;    // the files' paths side by side; tag sites view them
  std::vector<Finding> findings;   // tag findings in path/line order, then coverage findings
  std::vector<RequirementStatus> requirements;  // manifest order
  std::vector<UnjudgedFile> unjudged_files;     // path order
  std::vector<SkippedLink> skipped_links;       // file links not followed, path order
  std::vector<UnknownType> unknown_types;       // most files first, then by kind
  Summary summary;
  PlacementRules placement;
  std::vector<std::string> scoped_ids;       // --ids, empty when unscoped
  std::optional<std::string> changed_since;  // --changed-since REV, when given
  std::filesystem::path project_root;        // where the run found vouchline.toml

  // True when any finding was reported: each one fails the run.
  bool failed() const { return !findings.empty(); }
};

}  // namespace vouchline
