#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/model.h"
#include "vouchline/trace/findings.h"

namespace vouchline {

// Findings about the tags of `files`, whose requirements are resolved
// (requirement_of), and about the near-misses of each (`near_misses[k]` are
// those of `files[k]`), appended to `out` file after file in the order they
// stand: unknown stages, undeclared requirements, ids written in another case
// than declared and near-misses (both malformed tags), and misplaced tags (none
// while enforcement is off). Never scoped. A misplaced tag's message moves into
// its finding; the verdict keeps its outcome. The findings view the files'
// paths. Counted first, with room for `reserve_extra` more (coverage's), so a
// long list is allocated once.
void add_tag_findings(std::vector<TaggedFile>& files,
                      const std::vector<std::vector<NearMiss>>& near_misses,
                      const Manifest& manifest, std::size_t reserve_extra,
                      std::vector<Finding>& out);

// Drops the findings about a tag (FindingKind::about_a_tag) whose file is not
// in `changed`; the others, coverage findings among them, stay in their order.
void keep_tag_findings_in(const std::set<std::string, std::less<>>& changed,
                          std::vector<Finding>& findings);

}  // namespace vouchline
