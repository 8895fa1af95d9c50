#include "vouchline/trace/check.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "vouchline/config/manifest.h"
#include "vouchline/core/spelling.h"
#include "vouchline/evidence/results.h"
#include "vouchline/files/file_io.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/files/worker_pool.h"
#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"
#include "vouchline/sources/requirement_sources.h"
#include "vouchline/trace/baseline.h"
#include "vouchline/trace/changed_requirements.h"
#include "vouchline/trace/coverage.h"
#include "vouchline/trace/file_selection.h"
#include "vouchline/trace/review_lock.h"
#include "vouchline/trace/tag_findings.h"
#include "vouchline/trace/test_evidence.h"

namespace vouchline {
namespace {

// Ids the manifest does not declare are a usage error naming every such id,
// each with the declared id it most likely meant when one is that near, and
// what `given_by` (the option or command that named them) allows.
std::optional<Error> undeclared_ids(const Manifest& m, const std::vector<std::string>& ids,
                                    std::string_view given_by) {
  const RequirementIndex index = index_requirements(m);
  std::vector<std::string_view> unknown;
  for (const std::string& id : ids) {
    if (index.find(id) == kUndeclared) unknown.push_back(id);
  }
  if (unknown.empty()) return std::nullopt;
  std::vector<std::string_view> all;
  all.reserve(m.requirements.size());
  for (const Requirement& r : m.requirements) all.push_back(r.id);
  IdSpellings spellings(all);
  std::vector<std::string> found;
  for (const std::string_view id : unknown) {
    const auto nearest = spellings.nearest(id);
    found.push_back(nearest ? fmt::format("\"{}\" (did you mean {}?)", id, nearest->id)
                            : fmt::format("\"{}\"", id));
  }
  // A long manifest is named by its first ids, so the message stays one readable line.
  constexpr std::size_t kShown = 10;
  const std::span<const std::string_view> declared(all.data(), std::min(all.size(), kShown));
  const std::string others =
      all.size() > kShown ? fmt::format(" and {} more", all.size() - kShown) : std::string();
  return Error{
      "usage_error", "",
      fmt::format("{}: found {}, which {} does not declare; allowed: {}{}", given_by,
                  fmt::join(found, ", "), kManifestName, fmt::join(declared, ", "), others)};
}

// One file with tags or near-misses as a worker scanned it.
struct ScannedFile {
  TaggedFile file;
  std::vector<NearMiss> near_misses;
};

// What one worker gathers: the files that hold tags or near-misses (nothing
// is kept of the others) and how many files it scanned.
struct WorkerScan {
  ReadBuffer buffer;
  std::vector<ScannedFile> tagged;
  std::size_t files = 0;
};

// Every file the project's checks read, scanned: those holding tags or
// near-misses in path order (whatever the number of workers), the
// near-misses of each beside it.
struct ProjectScan {
  std::vector<TaggedFile> files;
  std::vector<std::vector<NearMiss>> near_misses;  // those of files[k] at k
  std::size_t files_scanned = 0;
  FileSelection selection;
};

// Reads and scans the selected files on all workers; each tag's requirement
// is resolved there too.
Result<ProjectScan> scan_project(const std::filesystem::path& root, const Manifest& manifest,
                                 unsigned threads) {
  const unsigned workers = worker_count(threads);
  const RequirementIndex requirements = index_requirements(manifest);
  std::vector<WorkerScan> scans(workers);
  auto visit = [&](unsigned worker, const WalkedFile& file) -> std::optional<Error> {
    WorkerScan& mine = scans[worker];
    const Language* language = language_for_path(file.path);
    const ReadStatus read = file.fd >= 0
                                ? read_open_file(file.fd, file.size, mine.buffer)
                                : read_file_at(file.dir_fd, file.name.data(), false, mine.buffer);
    if (read.error != 0) {
      return io_error(std::string(file.path), fmt::format("cannot read: {}", read.reason));
    }
    ++mine.files;
    FileScan scan = scan_file(*language, mine.buffer.text(), manifest.placement);
    if (!scan.tags.empty() || !scan.near_misses.empty()) {
      std::vector<std::uint32_t> requirement_of = resolve_requirements(requirements, scan.tags);
      mine.tagged.push_back(
          ScannedFile{TaggedFile{std::string(file.path), std::string(language_name(*language)),
                                 std::move(scan.tags), std::move(scan.verdicts), scan.judged,
                                 std::move(requirement_of)},
                      std::move(scan.near_misses)});
    }
    return std::nullopt;
  };
  auto selected = visit_selected_files(root, manifest, workers, visit);
  if (!selected) return selected.error();

  std::vector<ScannedFile> all;
  std::size_t tagged = 0;
  for (const WorkerScan& scan : scans) tagged += scan.tagged.size();
  all.reserve(tagged);
  ProjectScan out;
  for (WorkerScan& scan : scans) {
    out.files_scanned += scan.files;
    std::move(scan.tagged.begin(), scan.tagged.end(), std::back_inserter(all));
    scan.tagged = {};  // gives the worker's list back before the next is moved
  }
  std::sort(all.begin(), all.end(),
            [](const ScannedFile& a, const ScannedFile& b) { return a.file.path < b.file.path; });
  out.files.reserve(all.size());
  out.near_misses.reserve(all.size());
  for (ScannedFile& scanned : all) {
    out.files.push_back(std::move(scanned.file));
    out.near_misses.push_back(std::move(scanned.near_misses));
  }
  out.selection = std::move(selected).value();
  return out;
}

// The summary's counts of files, tags and requirements, and the files no
// grammar judged.
void sum_up(CheckReport& report, const ProjectScan& scanned) {
  Summary& summary = report.summary;
  summary.files_scanned = scanned.files_scanned;
  summary.links_skipped = report.skipped_links.size();
  summary.files_unknown_type = scanned.selection.unknown_files;
  for (const TaggedFile& file : report.files) {
    if (file.tags.empty()) continue;  // it held near-misses only
    ++summary.tagged_files;
    summary.tags += file.tags.size();
    if (!file.judged) {
      report.unjudged_files.push_back(UnjudgedFile{file.path, file.language, file.tags.size()});
    }
  }
  for (const RequirementStatus& req : report.requirements) {
    if (!req.in_scope) continue;
    ++summary.requirements_in_scope;
    if (req.complete()) ++summary.requirements_complete;
    for (const StageStatus& stage : req.stages) {
      summary.stages_justified += stage.justified();
      // Verified: complete by tags whose tests passed, under [evidence].
      summary.stages_verified +=
          report.evidence && stage.required && stage.complete &&
          std::any_of(stage.tags.begin(), stage.tags.end(),
                      [](const TagSite& site) { return site.test != kNoTagTest; });
    }
  }
}

}  // namespace

namespace {

// "2026-12-13T08:33:44Z".
std::string utc_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

RunFacts run_facts(const std::filesystem::path& root, const Manifest& m,
                   std::chrono::system_clock::time_point started,
                   std::future<std::optional<GitHead>>& commit) {  // read when valid
  RunFacts facts;
  facts.project = m.project.name;
  if (facts.project.empty()) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(root, error);
    facts.project = (error ? root : real).filename().string();
  }
  if (auto head = commit.valid() ? commit.get() : std::nullopt) {
    facts.commit = std::move(head->commit);
    facts.modified = head->modified;
    facts.origin = std::move(head->origin);
  }
  facts.time = utc_time(started);
  facts.links = m.report.links;
  return facts;
}

}  // namespace

Result<std::filesystem::path> find_project_root(const std::filesystem::path& start,
                                                bool search_parents) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto holds_manifest = [&](const fs::path& dir) {
    // Any entry counts: a manifest that cannot be read is reported as such,
    // not passed over for one further up.
    return fs::exists(fs::symlink_status(dir / kManifestName, ec));
  };
  if (holds_manifest(start) || !search_parents) return start;
  // The physical path, as a shell's `pwd -P` gives it: parents are those of
  // the real directory.
  fs::path dir = fs::canonical(start, ec);
  if (ec) {
    return io_error(start.string(), fmt::format("cannot resolve the directory: {}", ec.message()));
  }
  if (!fs::is_directory(dir, ec)) {
    return io_error(dir.string(), "not a directory to run in");
  }
  const fs::path searched_from = dir;
  while (dir.has_relative_path()) {
    dir = dir.parent_path();
    if (holds_manifest(dir)) return dir;
  }
  return Error{"manifest_error", searched_from.string(),
               fmt::format("no {} here or in any directory above; run check inside a project, "
                           "or name its directory with -C DIR",
                           kManifestName)};
}

Result<LoadedProject> load_project(const CheckOptions& options) {
  auto found = find_project_root(options.project_root, options.search_parents);
  if (!found) return found.error();
  auto manifest = load_manifest(found.value());
  if (!manifest) return manifest.error();
  auto requirements = load_requirements(found.value(), manifest.value());
  if (!requirements) return requirements.error();
  manifest.value().requirements = std::move(requirements).value();
  return LoadedProject{std::move(found).value(), std::move(manifest).value()};
}

Result<CheckReport> check_project(const CheckOptions& options) {
  const auto started = std::chrono::system_clock::now();
  auto loaded = load_project(options);
  if (!loaded) return loaded.error();
  const std::filesystem::path& project_root = loaded.value().root;
  const Manifest& m = loaded.value().manifest;
  if (auto error = undeclared_ids(m, options.ids, options.ids_given_by)) return *std::move(error);
  // A revision git cannot resolve is a mistake in the command line: told at
  // once, not after the whole scan.
  std::optional<std::set<std::string, std::less<>>> changed;
  if (options.changed_since) {
    auto files = git_changed_files(project_root, *options.changed_since);
    if (!files) return files.error();
    changed = std::move(files).value();
  }

  // Result files are read before the scan: one that is missing or is not
  // JUnit XML ends the run at once.
  std::optional<std::vector<ResultFile>> results;
  if (m.evidence) {
    auto loaded = load_results(project_root, *m.evidence, options.threads);
    if (!loaded) return loaded.error();
    results = std::move(loaded).value();
  }

  // The commit is read beside the scan. With git = "on" the scan has looked
  // at every tracked file it reads, so comparing the work tree with the
  // index waits for what it saw and looks again only at the others.
  // Declared after `commit`, `seen` goes first when the run ends early: its
  // broken promise lets the reader go on without it, and `commit` is then
  // joined.
  std::future<std::optional<GitHead>> commit;
  std::promise<const SeenFiles*> seen;
  if (options.read_commit) {
    std::function<const SeenFiles*()> wait_for_seen;
    if (m.git) {
      wait_for_seen = [scan_saw = seen.get_future().share()]() -> const SeenFiles* {
        try {
          return scan_saw.get();
        } catch (const std::future_error&) {
          return nullptr;  // the scan failed: look at every file
        }
      };
    }
    commit = std::async(std::launch::async, [&project_root, wait_for_seen] {
      return git_head(project_root, wait_for_seen);
    });
  }
  auto scanned = scan_project(project_root, m, options.threads);
  if (!scanned) return scanned.error();
  ProjectScan& scan = scanned.value();
  seen.set_value(&scan.selection.tracked_seen);
  CheckReport report;
  // Waits for the commit reader, which reads `scan`, before anything else.
  report.run = run_facts(project_root, m, started, commit);
  // The report keeps the tagged files: findings and tag sites view their paths.
  report.files = std::move(scan.files);
  report.placement = m.placement;
  report.project_root = project_root;
  report.scoped_ids = options.ids;
  TestJudgement tests;
  EvidenceGate gate;
  if (results) {
    tests = judge_tests(m, project_root, options.ids, std::move(*results), report.files, report);
    for (const Stage stage : m.evidence->require)
      gate.gated[static_cast<std::size_t>(stage)] = true;
    gate.tests = &report.tag_tests;
  }
  Coverage coverage = judge_coverage(m, report.files, options.ids, results ? &gate : nullptr);
  add_tag_findings(report.files, scan.near_misses, m,
                   coverage.findings.size() + tests.findings.size(), report.findings);
  report.findings.insert(report.findings.end(), std::make_move_iterator(tests.findings.begin()),
                         std::make_move_iterator(tests.findings.end()));
  report.evidence_notes = std::move(tests.notes);
  report.findings.insert(report.findings.end(), std::make_move_iterator(coverage.findings.begin()),
                         std::make_move_iterator(coverage.findings.end()));
  // Without a lock nothing was reviewed, and nothing is suspect, unless
  // every requirement must have been reviewed.
  auto lock = load_lock(project_root);
  if (!lock) return lock.error();
  if (lock.value() || m.review.required) {
    std::vector<Finding> review =
        review_findings(lock.value().value_or(ReviewLock{}), m.review.required, m.requirements,
                        coverage.requirements);
    report.findings.insert(report.findings.end(), std::make_move_iterator(review.begin()),
                           std::make_move_iterator(review.end()));
  }
  // Fingerprints and the baseline see every finding, so that a finding left
  // out below is neither renumbered nor taken for fixed.
  assign_fingerprints(report.findings);
  report.manifest_baseline = m.check.baseline;
  if (options.use_baseline && (options.baseline || m.check.baseline)) {
    const std::string path =
        options.baseline ? *options.baseline : (project_root / *m.check.baseline).string();
    const std::string shown = options.baseline ? *options.baseline : *m.check.baseline;
    auto baseline = load_baseline(project_root.string(), path, shown);
    if (!baseline) return baseline.error();
    apply_baseline(baseline.value(), report);
    report.baseline = shown;
  }
  if (changed) {
    // Coverage stays whole; only the tag findings narrow to the changed files.
    keep_tag_findings_in(*changed, report.findings);
    keep_tag_findings_in(*changed, report.baselined);
    report.changed_since = *options.changed_since;
    report.summary.files_changed = changed->size();
  }
  if (changed) {
    auto notes = untouched_requirement_changes(project_root, m, *options.changed_since, *changed,
                                               coverage.requirements);
    if (!notes) return notes.error();
    report.review_notes = std::move(notes).value();
  }
  report.requirements = std::move(coverage.requirements);
  // Moved vectors keep their storage, so the views into them stay good.
  report.sites = std::move(coverage.sites);
  report.site_paths = std::move(coverage.site_paths);
  report.skipped_links = std::move(scan.selection.skipped_links);
  report.unknown_types = std::move(scan.selection.unknown_types);
  sum_up(report, scan);
  return report;
}

}  // namespace vouchline
