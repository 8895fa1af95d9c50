#include "vouchline/coverage.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace vouchline {
namespace {

std::size_t stage_index(Stage stage) {
  return static_cast<std::size_t>(stage);
}

std::string roots_text(const Manifest& manifest) {
  return fmt::format("{}", fmt::join(manifest.roots, ", "));
}

}  // namespace

Coverage judge_coverage(const Manifest& manifest, const std::vector<ScannedFile>& files,
                        const std::vector<std::string>& scoped_ids) {
  Coverage out;
  out.requirements.reserve(manifest.requirements.size());
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (const Requirement& req : manifest.requirements) {
    RequirementStatus status;
    status.id = req.id;
    status.title = req.title;
    status.in_scope = scoped_ids.empty() ||
                      std::find(scoped_ids.begin(), scoped_ids.end(), req.id) != scoped_ids.end();
    for (Stage stage : kAllStages) status.stages[stage_index(stage)].stage = stage;
    for (Stage stage : req.required_stages) status.stages[stage_index(stage)].required = true;
    by_id.emplace(req.id, out.requirements.size());
    out.requirements.push_back(std::move(status));
  }

  // Two passes, the first counting, so each stage's list of sites is
  // allocated once at its size: a large tree lists hundreds of thousands.
  auto for_each_site = [&](auto visit) {
    for (const ScannedFile& file : files) {
      for (std::size_t i = 0; i < file.scan.tags.size(); ++i) {
        const Tag& tag = file.scan.tags[i];
        const auto stage = parse_stage(tag.stage);
        const auto req = by_id.find(tag.requirement_id);
        if (!stage || req == by_id.end()) continue;
        visit(out.requirements[req->second].stages[stage_index(*stage)], file, i);
      }
    }
  };
  std::unordered_map<StageStatus*, std::size_t> counts;
  for_each_site([&](StageStatus& status, const ScannedFile&, std::size_t) { ++counts[&status]; });
  for (const auto& [status, count] : counts) status->tags.reserve(count);
  for_each_site([&](StageStatus& status, const ScannedFile& file, std::size_t i) {
    status.complete = true;
    status.tags.push_back(TagSite{file.path, file.scan.tags[i].line, file.scan.misplaced(i)});
  });

  std::size_t incomplete = 0;
  for (const RequirementStatus& status : out.requirements) {
    for (const StageStatus& stage : status.stages) {
      if (status.in_scope && stage.required && !stage.complete) ++incomplete;
    }
  }
  out.findings.reserve(incomplete);
  for (std::size_t r = 0; r < out.requirements.size(); ++r) {
    const RequirementStatus& status = out.requirements[r];
    if (!status.in_scope) continue;
    for (const StageStatus& stage : status.stages) {
      if (!stage.required || stage.complete) continue;
      const std::string_view name = stage_name(stage.stage);
      out.findings.push_back(Finding{
          .code = kIncompleteStage,
          .criterion = "coverage",
          .severity = "must",
          .requirement_id = status.id,
          .stage = std::string(name),
          .path = kManifestName,
          .line = manifest.requirements[r].line,
          .message = fmt::format("{} requires a {} tag, but none stands under the scan roots ({})",
                                 status.id, name, roots_text(manifest)),
      });
    }
  }
  return out;
}

}  // namespace vouchline
