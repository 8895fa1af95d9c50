#pragma once

#include <string>
#include <vector>

#include "vouchline/findings.h"
#include "vouchline/manifest.h"
#include "vouchline/scan.h"

namespace vouchline {

struct Coverage {
  std::vector<RequirementStatus> requirements;  // manifest order
  std::vector<Finding> findings;                // one per incomplete required stage in scope
};

// Scores every requirement's stages from the tags of `files` (misplaced tags
// count too); the tag sites view the files' paths, so `files` must outlive them. Only requirements
// named in `scoped_ids` are judged, all of them when it is empty; the others are listed but never
// give findings.
Coverage judge_coverage(const Manifest& manifest, const std::vector<ScannedFile>& files,
                        const std::vector<std::string>& scoped_ids);

}  // namespace vouchline
