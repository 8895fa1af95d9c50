#include "vouchline/trace/check.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "vouchline/config/manifest.h"
#include "vouchline/core/spelling.h"
#include "vouchline/files/file_io.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/files/walk.h"
#include "vouchline/scan/languages.h"
#include "vouchline/trace/coverage.h"

namespace vouchline {
namespace {

// Files of no known type, counted by kind.
using KindCounts = std::map<std::string, std::size_t, std::less<>>;

// What one worker gathers: the files that hold tags (nothing is kept of the
// others), how many files it scanned, and the files of no known type it passed over.
struct WorkerScan {
  ReadBuffer buffer;
  std::vector<ScannedFile> tagged;
  std::size_t files = 0;
  KindCounts unknown;
};

struct ScanResult {
  std::vector<ScannedFile> tagged;  // path order
  std::size_t files = 0;
  std::vector<SkippedLink> skipped_links;  // path order
  std::vector<UnknownType> unknown_types;  // most files first, then by kind
  std::size_t unknown_files = 0;
};

// The kind a file of no known type is counted under: its extension as
// written, or its name when it has none (".gitignore" names a hidden file).
std::string_view file_kind(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(dot);
}

void count_kind(KindCounts& counts, std::string_view path) {
  const std::string_view kind = file_kind(path);
  const auto at = counts.find(kind);
  if (at != counts.end()) {
    ++at->second;
  } else {
    counts.emplace(std::string(kind), 1);
  }
}

// The kinds of every worker together, most files first, then by kind.
std::vector<UnknownType> merge_kinds(std::vector<WorkerScan>& scans, std::size_t& files) {
  KindCounts all;
  for (WorkerScan& scan : scans) {
    for (auto& [kind, n] : scan.unknown) all[kind] += n;
  }
  std::vector<UnknownType> out;
  out.reserve(all.size());
  files = 0;
  for (auto& [kind, n] : all) {
    files += n;
    out.push_back(UnknownType{kind, n});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const UnknownType& a, const UnknownType& b) { return a.files > b.files; });
  return out;
}

// Whether the project-relative `path` is a file root or lies below a root.
bool under_roots(const std::vector<std::string>& roots, std::string_view path) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& raw) {
    const std::string root = normalize_root(raw);
    return root.empty() || path == root ||
           (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
  });
}

// Whether a directory above `path` is excluded: the walk would not enter it.
bool in_excluded_dir(const std::vector<IgnorePattern>& exclude, std::string_view path) {
  if (exclude.empty()) return false;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (is_excluded(exclude, path.substr(0, slash), true)) return true;
  }
  return false;
}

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
    if (!scan.tags.empty() || !scan.near_misses.empty()) {
      mine.tagged.push_back(ScannedFile{
          std::string(file.path), std::string(language_name(*language)), std::move(scan), {}});
      mine.tagged.back().requirement_of =
          resolve_requirements(requirements, mine.tagged.back().scan);
    }
    return std::nullopt;
  };
  const std::vector<IgnorePattern>& exclude = manifest.exclude;
  auto wanted = [&](std::string_view path) {
    return language_for_path(path) != nullptr && !is_excluded(exclude, path, false);
  };
  std::function<bool(std::string_view)> enter;
  if (!exclude.empty()) {
    enter = [&](std::string_view dir) { return !is_excluded(exclude, dir, true); };
  }
  // A file no row claims is counted, so it is never skipped in silence; an
  // excluded one was left out on purpose.
  const PassedOver passed_over = [&](unsigned worker, std::string_view path) {
    if (!is_excluded(exclude, path, false)) count_kind(scans[worker].unknown, path);
  };
  WalkOutcome walk;
  if (manifest.git) {
    auto listed = git_listed_files(root);
    if (!listed) {
      const SourcePosition at = manifest.git_position;
      return Error{"manifest_error", fmt::format("{}:{}:{}", kManifestName, at.line, at.column),
                   fmt::format("scan git: found \"on\", but {}; allowed: \"off\", or \"on\" in a "
                               "git work tree",
                               listed.error().message)};
    }
    // A root under which git would commit nothing (ignored, say) would pass
    // in silence: it is named instead.
    for (std::size_t i = 0; i < manifest.roots.size(); ++i) {
      const std::vector<std::string> one = {manifest.roots[i]};
      const auto& all = listed.value();
      if (std::none_of(all.begin(), all.end(),
                       [&](const std::string& path) { return under_roots(one, path); })) {
        const SourcePosition at = manifest.root_positions[i];
        return Error{"manifest_error",
                     at.line == 0 ? std::string(kManifestName)
                                  : fmt::format("{}:{}:{}", kManifestName, at.line, at.column),
                     fmt::format("scan roots: found \"{}\", under which git would commit no file "
                                 "(it is ignored or empty); allowed: a root holding files git "
                                 "tracks or does not ignore, or git = \"off\"",
                                 manifest.roots[i])};
      }
    }
    std::vector<std::string> files;
    for (std::string& path : listed.value()) {
      if (!under_roots(manifest.roots, path) || in_excluded_dir(exclude, path)) continue;
      if (wanted(path)) {
        files.push_back(std::move(path));
      } else if (language_for_path(path) == nullptr && !is_excluded(exclude, path, false)) {
        count_kind(scans[0].unknown, path);
      }
    }
    walk = visit_listed_files(root, files, workers, visit);
  } else {
    walk = walk_files(root, manifest.roots, wanted, workers, visit, enter, passed_over);
  }
  if (walk.error) return *std::move(walk.error);

  ScanResult out;
  out.skipped_links = std::move(walk.skipped_links);
  out.unknown_types = merge_kinds(scans, out.unknown_files);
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

Finding tag_finding(const FindingKind& kind, std::string_view path, std::string stage,
                    std::string requirement_id, std::size_t line, std::size_t column,
                    std::string message) {
  return Finding{
      .code = kind.code,
      .criterion = kind.criterion,
      .severity = kind.severity,
      .requirement_id = std::move(requirement_id),
      .stage = std::move(stage),
      .path = path,
      .line = line,
      .message = std::move(message),
      .column = column,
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

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Findings about the tags themselves, appended to `out` in the order they
// stand: unknown stages, undeclared requirements, ids written in another case
// than declared and near-misses (both malformed tags), and misplaced tags
// (none while enforcement is off). Never scoped. A misplaced tag's message
// moves into its finding; the verdict keeps its outcome. Counted first, so a
// long list is allocated once.
void add_tag_findings(std::vector<ScannedFile>& files, const Manifest& manifest,
                      std::size_t reserve_extra, std::vector<Finding>& out) {
  std::size_t count = 0;
  for (const ScannedFile& file : files) {
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) count += faults_of(file, i).count();
    count += file.scan.near_misses.size();
  }
  out.reserve(out.size() + count + reserve_extra);
  // Made only when an id is not declared as written, which a clean project
  // never has.
  std::optional<IdSpellings> spellings;
  auto nearest_id = [&](std::string_view id) {
    if (!spellings) {
      std::vector<std::string_view> declared;
      declared.reserve(manifest.requirements.size());
      for (const Requirement& r : manifest.requirements) declared.push_back(r.id);
      spellings.emplace(declared);
    }
    return spellings->nearest(id);
  };
  for (ScannedFile& file : files) {
    const std::vector<NearMiss>& near = file.scan.near_misses;
    std::size_t n = 0;
    // A near-miss is a tag meant: reported when it names a declared id in
    // any case, or one that looks like a requirement id; "[impl-trait]" and
    // "[int - 1]" are prose.
    auto add_near_misses_before = [&](std::size_t line, std::size_t column) {
      for (; n < near.size() && std::tie(near[n].line, near[n].column) < std::tie(line, column);
           ++n) {
        const NearMiss& miss = near[n];
        const auto declared = nearest_id(miss.requirement_id);
        const bool same_id = declared && declared->distance == 0;
        if (!same_id && !looks_like_requirement_id(miss.requirement_id)) continue;
        const std::string id = same_id ? std::string(declared->id) : miss.requirement_id;
        std::string stage = lowered(miss.stage);
        std::string message = fmt::format("\"{}\" is not a tag as written ({}); write [{}->{}]",
                                          miss.written, miss.fault, stage, id);
        out.push_back(tag_finding(kind_named(kMalformedTag), file.path, std::move(stage), id,
                                  miss.line, miss.column, std::move(message)));
      }
    };
    for (std::size_t i = 0; i < file.scan.tags.size(); ++i) {
      const Tag& tag = file.scan.tags[i];
      add_near_misses_before(tag.line, tag.column);
      const TagFaults faults = faults_of(file, i);
      if (faults.unknown_stage) {
        out.push_back(tag_finding(
            kind_named(kUnknownStage), file.path, tag.stage, tag.requirement_id, tag.line,
            tag.column,
            fmt::format("\"{}\" is not a stage (doc, impl, unit, int); did you mean {}?", tag.stage,
                        nearest_stage(tag.stage))));
      }
      if (faults.undeclared) {
        const auto declared = nearest_id(tag.requirement_id);
        if (declared && declared->distance == 0) {
          // The id as declared but for case: a tag meant, traced nowhere.
          const std::string stage =
              parse_stage(tag.stage) ? tag.stage : std::string(nearest_stage(tag.stage));
          out.push_back(tag_finding(
              kind_named(kMalformedTag), file.path, tag.stage, std::string(declared->id), tag.line,
              tag.column,
              fmt::format("\"[{}->{}]\" is not a tag as written ({} declares the id as {}); "
                          "write [{}->{}]",
                          tag.stage, tag.requirement_id, kManifestName, declared->id, stage,
                          declared->id)));
        } else {
          std::string message = fmt::format("the tag names {}, which {} does not declare",
                                            tag.requirement_id, kManifestName);
          if (declared) message += fmt::format("; did you mean {}?", declared->id);
          out.push_back(tag_finding(kind_named(kUnknownRequirement), file.path, tag.stage,
                                    tag.requirement_id, tag.line, tag.column, std::move(message)));
        }
      }
      if (faults.misplaced) {
        out.push_back(tag_finding(kind_named(kMisplacedTag), file.path, tag.stage,
                                  tag.requirement_id, tag.line, tag.column,
                                  std::move(file.scan.verdicts[i].message)));
      }
    }
    add_near_misses_before(std::numeric_limits<std::size_t>::max(), 0);
  }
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
    return Error{"io_error", start.string(),
                 fmt::format("cannot resolve the directory: {}", ec.message())};
  }
  if (!fs::is_directory(dir, ec)) {
    return Error{"io_error", dir.string(), "not a directory to run in"};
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

Result<CheckReport> check_project(const CheckOptions& options) {
  auto found = find_project_root(options.project_root, options.search_parents);
  if (!found) return found.error();
  const std::filesystem::path& project_root = found.value();
  auto manifest = load_manifest(project_root);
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

  // A revision git cannot resolve is a mistake in the command line: told at
  // once, not after the whole scan.
  std::optional<std::set<std::string, std::less<>>> changed;
  if (options.changed_since) {
    auto files = git_changed_files(project_root, *options.changed_since);
    if (!files) return files.error();
    changed = std::move(files).value();
  }

  auto scanned = scan_roots(project_root, m, options.threads);
  if (!scanned) return scanned.error();
  CheckReport report;
  // The report keeps the tagged files: its tag sites view their paths.
  report.files = std::move(scanned.value().tagged);
  std::vector<ScannedFile>& files = report.files;
  report.placement = m.placement;
  report.project_root = project_root;
  report.scoped_ids = options.ids;
  Coverage coverage = judge_coverage(m, files, options.ids);
  add_tag_findings(files, m, coverage.findings.size(), report.findings);
  if (changed) {
    // Coverage stays whole; only the tag findings narrow to the changed files.
    const auto& set = *changed;
    std::erase_if(report.findings, [&](const Finding& f) {
      const FindingKind* kind = finding_kind(f.code);
      return kind != nullptr && kind->about_a_tag && set.find(f.path) == set.end();
    });
    report.changed_since = *options.changed_since;
    report.summary.files_changed = set.size();
  }
  report.findings.insert(report.findings.end(), std::make_move_iterator(coverage.findings.begin()),
                         std::make_move_iterator(coverage.findings.end()));
  report.requirements = std::move(coverage.requirements);
  // Moved vectors keep their storage, so the views into them stay good.
  report.sites = std::move(coverage.sites);
  report.site_paths = std::move(coverage.site_paths);

  Summary& summary = report.summary;
  summary.files_scanned = scanned.value().files;
  report.skipped_links = std::move(scanned.value().skipped_links);
  summary.links_skipped = report.skipped_links.size();
  report.unknown_types = std::move(scanned.value().unknown_types);
  summary.files_unknown_type = scanned.value().unknown_files;
  for (const ScannedFile& file : files) {
    if (file.scan.tags.empty()) continue;  // it holds near-misses only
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
