#include "vouchline/check.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "vouchline/coverage.h"
#include "vouchline/file_io.h"
#include "vouchline/languages.h"
#include "vouchline/manifest.h"
#include "vouchline/walk.h"

namespace vouchline {
namespace {

// Reads a whole file; the error names the project-relative path.
Result<std::string> read_file(const std::filesystem::path& root, const std::string& rel) {
  FileContent file = read_regular_file((root / rel).string());
  if (file.error != 0) return Error{"io_error", rel, fmt::format("cannot read: {}", file.reason)};
  return std::move(file.text);
}

// Scans `paths` on several threads; the result keeps the order of `paths`.
Result<std::vector<ScannedFile>> scan_all(const std::filesystem::path& root,
                                          const std::vector<std::string>& paths,
                                          const PlacementRules& rules, unsigned threads) {
  std::vector<ScannedFile> files(paths.size());
  std::vector<std::optional<Error>> errors(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      const Language* language = language_for_path(paths[i]);
      files[i].path = paths[i];
      files[i].language = std::string(language_name(*language));
      auto text = read_file(root, paths[i]);
      if (!text) {
        errors[i] = text.error();
        continue;
      }
      files[i].scan = scan_file(*language, text.value(), rules);
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(
      std::min<std::size_t>(threads, std::max<std::size_t>(1, paths.size() / 8)));
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  pool.clear();
  for (auto& error : errors) {
    if (error) return *error;
  }
  return files;
}

Finding tag_finding(std::string_view code, std::string_view criterion, const ScannedFile& file,
                    const Tag& tag, std::string message) {
  return Finding{
      .code = std::string(code),
      .criterion = std::string(criterion),
      .severity = "must",
      .requirement_id = tag.requirement_id,
      .stage = tag.stage,
      .path = file.path,
      .line = tag.line,
      .message = std::move(message),
  };
}

// Findings about the tags themselves: unknown stages, undeclared
// requirements and misplaced tags (none while enforcement is off). Never scoped.
std::vector<Finding> tag_findings(const Manifest& manifest, const std::vector<ScannedFile>& files) {
  std::unordered_set<std::string_view> declared;
  for (const Requirement& req : manifest.requirements) declared.insert(req.id);
  std::vector<Finding> out;
  for (const ScannedFile& file : files) {
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) {
      const Tag& tag = file.scan.tags[i];
      if (!parse_stage(tag.stage)) {
        out.push_back(tag_finding(
            kUnknownStage, "tag-syntax", file, tag,
            fmt::format("\"{}\" is not a stage; a tag names one of doc, impl, unit, int",
                        tag.stage)));
      }
      if (!declared.contains(tag.requirement_id)) {
        out.push_back(tag_finding(kUnknownRequirement, "traceability", file, tag,
                                  fmt::format("the tag names {}, which {} does not declare",
                                              tag.requirement_id, kManifestName)));
      }
      if (file.scan.misplaced(i)) {
        out.push_back(
            tag_finding(kMisplacedTag, "tag-placement", file, tag, file.scan.verdicts[i].message));
      }
    }
  }
  return out;
}

}  // namespace

Result<CheckReport> check_project(const CheckOptions& options) {
  auto manifest = load_manifest(options.project_root);
  if (!manifest) return manifest.error();
  const Manifest& m = manifest.value();

  for (const std::string& id : options.ids) {
    const bool known = std::any_of(m.requirements.begin(), m.requirements.end(),
                                   [&](const Requirement& r) { return r.id == id; });
    if (!known) {
      std::vector<std::string_view> ids;
      for (const Requirement& r : m.requirements) ids.push_back(r.id);
      return Error{"usage_error", "--ids",
                   fmt::format("\"{}\" is not a requirement of {}; declared: {}", id, kManifestName,
                               ids.empty() ? "none" : fmt::format("{}", fmt::join(ids, ", ")))};
    }
  }

  auto paths = walk_roots(options.project_root, m.roots,
                          [](std::string_view path) { return language_for_path(path) != nullptr; });
  if (!paths) return paths.error();
  auto files = scan_all(options.project_root, paths.value(), m.placement, options.threads);
  if (!files) return files.error();

  CheckReport report;
  report.placement = m.placement;
  report.scoped_ids = options.ids;
  report.findings = tag_findings(m, files.value());
  Coverage coverage = judge_coverage(m, files.value(), options.ids);
  report.findings.insert(report.findings.end(), std::make_move_iterator(coverage.findings.begin()),
                         std::make_move_iterator(coverage.findings.end()));
  report.requirements = std::move(coverage.requirements);

  Summary& summary = report.summary;
  summary.files_scanned = files.value().size();
  for (const ScannedFile& file : files.value()) {
    if (file.scan.tags.empty()) continue;
    ++summary.tagged_files;
    summary.tags += file.scan.tags.size();
    if (!file.scan.judged) {
      report.unjudged_files.push_back(
          UnjudgedFile{file.path, file.language, file.scan.tags.size()});
    }
  }
  for (const RequirementStatus& req : report.requirements) {
    if (!req.in_scope) continue;
    ++summary.requirements_in_scope;
    if (req.complete()) ++summary.requirements_complete;
  }
  return report;
}

}  // namespace vouchline
