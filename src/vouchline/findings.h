#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "vouchline/model.h"

namespace vouchline {

// Finding codes. Each fails the run when reported.
inline constexpr std::string_view kMisplacedTag = "misplaced_tag";
inline constexpr std::string_view kIncompleteStage = "incomplete_stage";
inline constexpr std::string_view kUnknownStage = "unknown_stage";
inline constexpr std::string_view kUnknownRequirement = "unknown_requirement";

struct Finding {
  std::string code;
  std::string criterion;  // the rule the finding breaks, e.g. "tag-placement"
  std::string severity;   // "must": the finding fails the run
  std::string requirement_id;
  std::string stage;
  std::string path;  // project-relative, "/" separated
  std::size_t line = 0;
  std::string message;
};

// Where one tag stands, as listed under a requirement's stage.
struct TagSite {
  std::string path;
  std::size_t line = 0;
  bool misplaced = false;  // judged misplaced; never while enforcement is off
};

struct StageStatus {
  Stage stage = Stage::doc;
  bool required = false;
  bool complete = false;  // at least one tag of this stage and requirement
  std::vector<TagSite> tags;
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

struct Summary {
  std::size_t files_scanned = 0;
  std::size_t tagged_files = 0;
  std::size_t tags = 0;
  std::size_t requirements_in_scope = 0;
  std::size_t requirements_complete = 0;
};

// Everything one run found, ready to be rendered.
struct CheckReport {
  std::vector<Finding> findings;  // tag findings in path/line order, then coverage findings
  std::vector<RequirementStatus> requirements;  // manifest order
  std::vector<UnjudgedFile> unjudged_files;     // path order
  Summary summary;
  PlacementRules placement;
  std::vector<std::string> scoped_ids;  // --ids, empty when unscoped

  // True when any finding was reported: each one fails the run.
  bool failed() const { return !findings.empty(); }
};

}  // namespace vouchline
