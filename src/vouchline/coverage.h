#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vouchline/findings.h"
#include "vouchline/manifest.h"
#include "vouchline/scan.h"

namespace vouchline {

inline constexpr std::uint32_t kUndeclared = 0xFFFFFFFF;

// Each declared requirement id with its position in the manifest.
using RequirementIndex = std::unordered_map<std::string_view, std::uint32_t>;
RequirementIndex index_requirements(const Manifest& manifest);

// Per tag of `scan`, the position of its requirement, or kUndeclared. Threads
// may resolve different files at once: the index is only read.
std::vector<std::uint32_t> resolve_requirements(const RequirementIndex& index,
                                                const FileScan& scan);

struct Coverage {
  std::vector<RequirementStatus> requirements;  // manifest order
  std::vector<Finding> findings;                // one per incomplete required stage in scope
};

// Scores every requirement's stages from the tags of `files` (misplaced tags
// count too); the tag sites view the files' paths, so `files` must outlive them.
// Files not yet resolved (requirement_of empty) are looked up here. Only requirements
// named in `scoped_ids` are judged, all of them when it is empty; the others are listed but never
// give findings.
Coverage judge_coverage(const Manifest& manifest, const std::vector<ScannedFile>& files,
                        const std::vector<std::string>& scoped_ids);

}  // namespace vouchline
