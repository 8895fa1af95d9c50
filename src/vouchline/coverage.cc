/*
 * Turns a manifest and the tags found in scanned files into a per-requirement, per-stage coverage
 * table, plus a finding for each required stage of an in-scope requirement that no tag covers.
 * index_requirements maps each declared id to its position, and resolve_requirements maps each tag
 * of one scan through that map, with kUndeclared for ids not found. judge_coverage uses a file's
 * stored resolution when it has one entry per tag, and otherwise resolves the file itself. Tag
 * sites are gathered in two passes over the files: the first counts them, the second fills lists
 * reserved at those counts.
 */
#include "vouchline/coverage.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace vouchline {
namespace {

// The position of a stage in a requirement's stages array.
std::size_t stage_index(Stage stage) {
  return static_cast<std::size_t>(stage);
}

// "the scan root (.)" or "the scan roots (src, docs)".
std::string roots_text(const Manifest& manifest) {
  return fmt::format("the scan {} ({})", manifest.roots.size() == 1 ? "root" : "roots",
                     fmt::join(manifest.roots, ", "));
}

// "a doc", "an impl", "a unit", "an int": the article goes by sound, not letter.
std::string with_article(Stage stage) {
  const bool an = stage == Stage::impl || stage == Stage::int_;
  return fmt::format("{} {}", an ? "an" : "a", stage_name(stage));
}

}  // namespace

RequirementIndex index_requirements(const Manifest& manifest) {
  RequirementIndex index;
  index.reserve(manifest.requirements.size());
  for (std::size_t r = 0; r < manifest.requirements.size(); ++r) {
    // emplace keeps an existing key, so a repeated id resolves to its first declaration.
    index.emplace(manifest.requirements[r].id, static_cast<std::uint32_t>(r));
  }
  return index;
}

std::vector<std::uint32_t> resolve_requirements(const RequirementIndex& index,
                                                const FileScan& scan) {
  std::vector<std::uint32_t> out;
  out.reserve(scan.tags.size());
  for (const Tag& tag : scan.tags) {
    const auto found = index.find(tag.requirement_id);
    out.push_back(found == index.end() ? kUndeclared : found->second);
  }
  return out;
}

Coverage judge_coverage(const Manifest& manifest, const std::vector<ScannedFile>& files,
                        const std::vector<std::string>& scoped_ids) {
  Coverage out;
  out.requirements.reserve(manifest.requirements.size());
  for (const Requirement& req : manifest.requirements) {
    RequirementStatus status;
    status.id = req.id;
    status.title = req.title;
    // An empty scope list puts every requirement in scope.
    status.in_scope = scoped_ids.empty() ||
                      std::find(scoped_ids.begin(), scoped_ids.end(), req.id) != scoped_ids.end();
    // Every stage slot is labelled with its stage, not only the required ones.
    for (Stage stage : kAllStages) status.stages[stage_index(stage)].stage = stage;
    for (Stage stage : req.required_stages) status.stages[stage_index(stage)].required = true;
    out.requirements.push_back(std::move(status));
  }

  // Each tag's requirement and stage are looked up once, and the sites are
  // counted before they are listed, so each stage's list is allocated once
  // at its size: a large tree lists hundreds of thousands.
  constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // With four stages, requirement 2 at stage index 1 takes slot 2 * 4 + 1 = 9; counts uses the
  // same numbering.
  std::vector<std::size_t> slots;  // per tag of every file: requirement * 4 + stage
  std::vector<std::size_t> counts(out.requirements.size() * kAllStages.size());
  std::optional<RequirementIndex> index;  // made only for files not resolved yet
  std::vector<std::uint32_t> resolved;
  for (const ScannedFile& file : files) {
    const std::vector<std::uint32_t>* of = &file.requirement_of;
    // A stored resolution is trusted only when it has one entry per tag; otherwise the index is
    // built once and then reused for every later file.
    if (of->size() != file.scan.tags.size()) {
      if (!index) index = index_requirements(manifest);
      resolved = resolve_requirements(*index, file.scan);
      of = &resolved;
    }
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) {
      const auto stage = parse_stage(file.scan.tags[i].stage);
      // A tag with an unknown stage or an undeclared id still gets a slot entry, so the second
      // pass can stay aligned with the tags by position.
      if (!stage || (*of)[i] == kUndeclared) {
        slots.push_back(kNoSlot);
        continue;
      }
      slots.push_back((*of)[i] * kAllStages.size() + stage_index(*stage));
      ++counts[slots.back()];
    }
  }
  for (std::size_t slot = 0; slot < counts.size(); ++slot) {
    if (counts[slot] == 0) continue;
    StageStatus& status =
        out.requirements[slot / kAllStages.size()].stages[slot % kAllStages.size()];
    // Any tag makes its stage complete, whether or not the stage is required and whether or not
    // the tag is misplaced.
    status.complete = true;
    status.tags.reserve(counts[slot]);
  }
  // k walks `slots` in the order the first loop filled it: file by file, tag by tag.
  std::size_t k = 0;
  for (const ScannedFile& file : files) {
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i, ++k) {
      if (slots[k] == kNoSlot) continue;
      out.requirements[slots[k] / kAllStages.size()]
          .stages[slots[k] % kAllStages.size()]
          .tags.push_back(TagSite{file.path, file.scan.tags[i].line, file.scan.misplaced(i)});
    }
  }

  // Counted first so the findings are allocated once at their final size.
  std::size_t incomplete = 0;
  for (const RequirementStatus& status : out.requirements) {
    for (const StageStatus& stage : status.stages) {
      if (status.in_scope && stage.required && !stage.complete) ++incomplete;
    }
  }
  out.findings.reserve(incomplete);
  for (std::size_t r = 0; r < out.requirements.size(); ++r) {
    const RequirementStatus& status = out.requirements[r];
    // Requirements out of scope stay in the table but yield no findings.
    if (!status.in_scope) continue;
    for (const StageStatus& stage : status.stages) {
      if (!stage.required || stage.complete) continue;
      const std::string_view name = stage_name(stage.stage);
      // For example: "REQ-A-001 requires a unit tag, but none stands under the scan root (.)",
      // placed at the requirement's line in the manifest.
      out.findings.push_back(Finding{
          .code = kIncompleteStage,
          .criterion = "coverage",
          .severity = "must",
          .requirement_id = status.id,
          .stage = std::string(name),
          .path = kManifestName,
          .line = manifest.requirements[r].line,
          .message = fmt::format("{} requires {} tag, but none stands under {}", status.id,
                                 with_article(stage.stage), roots_text(manifest)),
      });
    }
  }
  return out;
}

}  // namespace vouchline
