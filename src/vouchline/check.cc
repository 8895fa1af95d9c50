#include "vouchline/check.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "vouchline/coverage.h"
#include "vouchline/file_io.h"
#include "vouchline/languages.h"
#include "vouchline/manifest.h"
#include "vouchline/walk.h"

namespace vouchline {
namespace {

// What one worker gathers: the files that hold tags (nothing is kept of the
// others) and how many files it scanned.
struct WorkerScan {
  ReadBuffer buffer;
  std::vector<ScannedFile> tagged;
  std::size_t files = 0;
};

struct ScanResult {
  std::vector<ScannedFile> tagged;  // path order
  std::size_t files = 0;
  std::vector<SkippedLink> skipped_links;  // path order
};

// Reads and scans every file under the roots on all workers; the tagged files
// come back in path order whatever the number of workers.
Result<ScanResult> scan_roots(const std::filesystem::path& root, const Manifest& manifest,
                              unsigned threads) {
  const unsigned workers = worker_count(threads);
  const RequirementIndex requirements = index_requirements(manifest);
  std::vector<WorkerScan> scans(workers);
  auto visit = [&](unsigned worker, const WalkedFile& file) -> std::optional<Error> {
    WorkerScan& mine = scans[worker];
    const Language* language = language_for_path(file.path);
    const ReadStatus read = read_file_at(file.dir_fd, file.name.data(), false, mine.buffer);
    if (read.error != 0) {
      return Error{"io_error", std::string(file.path), fmt::format("cannot read: {}", read.reason)};
    }
    ++mine.files;
    FileScan scan = scan_file(*language, mine.buffer.text(), manifest.placement);
    if (!scan.tags.empty()) {
      mine.tagged.push_back(ScannedFile{
          std::string(file.path), std::string(language_name(*language)), std::move(scan), {}});
      mine.tagged.back().requirement_of =
          resolve_requirements(requirements, mine.tagged.back().scan);
    }
    return std::nullopt;
  };
  auto wanted = [](std::string_view path) { return language_for_path(path) != nullptr; };
  WalkOutcome walk = walk_files(root, manifest.roots, wanted, workers, visit);
  if (walk.error) return *std::move(walk.error);

  ScanResult out;
  out.skipped_links = std::move(walk.skipped_links);
  std::size_t tagged = 0;
  for (const WorkerScan& scan : scans) tagged += scan.tagged.size();
  out.tagged.reserve(tagged);
  for (WorkerScan& scan : scans) {
    out.files += scan.files;
    std::move(scan.tagged.begin(), scan.tagged.end(), std::back_inserter(out.tagged));
    scan.tagged = {};  // gives the worker's list back before the next is moved
  }
  std::sort(out.tagged.begin(), out.tagged.end(),
            [](const ScannedFile& a, const ScannedFile& b) { return a.path < b.path; });
  return out;
}

Finding tag_finding(std::string_view code, std::string_view criterion, const ScannedFile& file,
                    const Tag& tag, std::string message) {
  return Finding{
      .code = code,
      .criterion = criterion,
      .severity = "must",
      .requirement_id = tag.requirement_id,
      .stage = tag.stage,
      .path = file.path,
      .line = tag.line,
      .message = std::move(message),
  };
}

// What is wrong with one tag, each a finding of its own.
struct TagFaults {
  bool unknown_stage = false;
  bool undeclared = false;
  bool misplaced = false;

  std::size_t count() const {
    return std::size_t{unknown_stage} + std::size_t{undeclared} + std::size_t{misplaced};
  }
};

// The faults of tag `i` of `file`, whose requirements are resolved.
TagFaults faults_of(const ScannedFile& file, std::size_t i) {
  return TagFaults{!parse_stage(file.scan.tags[i].stage), file.requirement_of[i] == kUndeclared,
                   file.scan.misplaced(i)};
}

// Findings about the tags themselves: unknown stages, undeclared
// requirements and misplaced tags (none while enforcement is off), appended to
// `out`. Never scoped. A misplaced tag's message moves into its finding; the
// verdict keeps its outcome. Counted first, so a long list is allocated once.
void add_tag_findings(std::vector<ScannedFile>& files, std::size_t reserve_extra,
                      std::vector<Finding>& out) {
  std::size_t count = 0;
  for (const ScannedFile& file : files) {
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) count += faults_of(file, i).count();
  }
  out.reserve(out.size() + count + reserve_extra);
  for (ScannedFile& file : files) {
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) {
      const Tag& tag = file.scan.tags[i];
      const TagFaults faults = faults_of(file, i);
      if (faults.unknown_stage) {
        out.push_back(tag_finding(
            kUnknownStage, "tag-syntax", file, tag,
            fmt::format("\"{}\" is not a stage; a tag names one of doc, impl, unit, int",
                        tag.stage)));
      }
      if (faults.undeclared) {
        out.push_back(tag_finding(kUnknownRequirement, "traceability", file, tag,
                                  fmt::format("the tag names {}, which {} does not declare",
                                              tag.requirement_id, kManifestName)));
      }
      if (faults.misplaced) {
        out.push_back(tag_finding(kMisplacedTag, "tag-placement", file, tag,
                                  std::move(file.scan.verdicts[i].message)));
      }
    }
  }
}

}  // namespace

Result<CheckReport> check_project(const CheckOptions& options) {
  auto manifest = load_manifest(options.project_root);
  if (!manifest) return manifest.error();
  const Manifest& m = manifest.value();

  std::vector<std::string> unknown;
  for (const std::string& id : options.ids) {
    const bool known = std::any_of(m.requirements.begin(), m.requirements.end(),
                                   [&](const Requirement& r) { return r.id == id; });
    if (!known) unknown.push_back(fmt::format("\"{}\"", id));
  }
  if (!unknown.empty()) {
    // A long manifest is named by its first ids, so the message stays one readable line.
    constexpr std::size_t kShown = 10;
    std::vector<std::string_view> declared;
    for (std::size_t r = 0; r < m.requirements.size() && r < kShown; ++r) {
      declared.push_back(m.requirements[r].id);
    }
    const std::string others = m.requirements.size() > kShown
                                   ? fmt::format(" and {} more", m.requirements.size() - kShown)
                                   : std::string();
    return Error{
        "usage_error", "",
        fmt::format("--ids: found {}, which {} does not declare; allowed: {}{}",
                    fmt::join(unknown, ", "), kManifestName, fmt::join(declared, ", "), others)};
  }

  auto scanned = scan_roots(options.project_root, m, options.threads);
  if (!scanned) return scanned.error();
  CheckReport report;
  // The report keeps the tagged files: its tag sites view their paths.
  report.files = std::move(scanned.value().tagged);
  std::vector<ScannedFile>& files = report.files;
  report.placement = m.placement;
  report.scoped_ids = options.ids;
  Coverage coverage = judge_coverage(m, files, options.ids);
  add_tag_findings(files, coverage.findings.size(), report.findings);
  report.findings.insert(report.findings.end(), std::make_move_iterator(coverage.findings.begin()),
                         std::make_move_iterator(coverage.findings.end()));
  report.requirements = std::move(coverage.requirements);

  Summary& summary = report.summary;
  summary.files_scanned = scanned.value().files;
  report.skipped_links = std::move(scanned.value().skipped_links);
  summary.links_skipped = report.skipped_links.size();
  for (const ScannedFile& file : files) {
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
