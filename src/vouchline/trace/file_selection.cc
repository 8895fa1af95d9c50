#include "vouchline/trace/file_selection.h"

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vouchline/core/error_log.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/scan/languages.h"

namespace vouchline {
namespace {

// Files of no known type, counted by kind.
using KindCounts = std::map<std::string, std::size_t, std::less<>>;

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
std::vector<UnknownType> merge_kinds(const std::vector<KindCounts>& counts, std::size_t& files) {
  KindCounts all;
  for (const KindCounts& mine : counts) {
    for (const auto& [kind, n] : mine) all[kind] += n;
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

// The roots as written, in the form paths are compared with.
std::vector<std::string> normalized(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  out.reserve(roots.size());
  for (const std::string& root : roots) out.push_back(normalize_root(root));
  return out;
}

// Whether the project-relative `path` is a file root or lies below a root
// (`roots` normalized).
bool under_roots(const std::vector<std::string>& roots, std::string_view path) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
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

// The manifest_error for [scan] git = "on" when git cannot say what it
// would commit.
Error git_unusable(const Manifest& manifest, const Error& why) {
  const SourcePosition at = manifest.git_position;
  return Error{"manifest_error", fmt::format("{}:{}:{}", kManifestName, at.line, at.column),
               fmt::format("scan git: found \"on\", but {}; allowed: \"off\", or \"on\" in a "
                           "git work tree",
                           why.message)};
}

// A root under which git would commit nothing (ignored, say) would pass in
// silence: it is named instead. `tracked` and `untracked` are sorted.
std::optional<Error> empty_root(const Manifest& manifest,
                                const std::vector<std::string_view>& tracked,
                                const std::vector<std::string>& untracked) {
  for (std::size_t i = 0; i < manifest.roots.size(); ++i) {
    const std::vector<std::string> one = {normalize_root(manifest.roots[i])};
    const auto holds = [&](std::string_view path) { return under_roots(one, path); };
    if (std::any_of(tracked.begin(), tracked.end(), holds) ||
        std::any_of(untracked.begin(), untracked.end(), holds)) {
      continue;
    }
    const SourcePosition at = manifest.root_positions[i];
    return Error{"manifest_error",
                 at.line == 0 ? std::string(kManifestName)
                              : fmt::format("{}:{}:{}", kManifestName, at.line, at.column),
                 fmt::format("scan roots: found \"{}\", under which git would commit no file "
                             "(it is ignored or empty); allowed: a root holding files git "
                             "tracks or does not ignore, or git = \"off\"",
                             manifest.roots[i])};
  }
  return std::nullopt;
}

// Which of the files git would commit are scanned: those under the roots,
// not excluded, that some row reads; the others of no known type are
// counted. Built once per selection; asked from any worker.
class GitSelection {
 public:
  explicit GitSelection(const Manifest& manifest)
      : exclude_(manifest.exclude), roots_(normalized(manifest.roots)) {}

  // Whether `path` is scanned; when it is not and is of no known type, it is
  // counted in `unknown`.
  bool wanted(std::string_view path, KindCounts& unknown) const {
    if (!under_roots(roots_, path) || in_excluded_dir(exclude_, path)) return false;
    const bool known = language_for_path(path) != nullptr;
    if (is_excluded(exclude_, path, false)) return false;
    if (!known) count_kind(unknown, path);
    return known;
  }

  // The scanned ones of `listed`, viewed there.
  std::vector<std::string_view> selected(const std::vector<std::string>& listed,
                                         KindCounts& unknown) const {
    std::vector<std::string_view> files;
    for (const std::string& path : listed) {
      if (wanted(path, unknown)) files.push_back(path);
    }
    return files;
  }

 private:
  const std::vector<IgnorePattern>& exclude_;
  std::vector<std::string> roots_;
};

// Visits the files git would commit: the tracked ones, told by the index,
// are read while the untracked ones are looked for on a thread of their own.
// Which tracked files are scanned is asked by the workers as they go, and
// every tracked file is in `tracked_seen`, with what was seen of those read.
Result<WalkOutcome> visit_git_files(const std::filesystem::path& root, const Manifest& manifest,
                                    unsigned workers, const FileVisitor& visit,
                                    std::vector<KindCounts>& unknown, SeenFiles& tracked_seen) {
  auto index = git_index_files(root);
  if (!index) return git_unusable(manifest, index.error());
  std::future<Result<std::vector<std::string>>> looked_for =
      std::async(std::launch::async, [&index] { return git_untracked_files(index.value()); });
  const GitSelection selection(manifest);
  const std::vector<std::string_view>& listed = index.value().tracked;
  WalkOutcome tracked = visit_listed_files(root, listed, workers, visit, &tracked_seen.seen,
                                           [&](unsigned worker, std::string_view path) {
                                             return selection.wanted(path, unknown[worker]);
                                           });
  auto untracked = looked_for.get();
  if (!untracked) return git_unusable(manifest, untracked.error());
  if (auto error = empty_root(manifest, listed, untracked.value())) return *std::move(error);
  WalkOutcome rest =
      visit_listed_files(root, selection.selected(untracked.value(), unknown[0]), workers, visit);
  tracked_seen.paths = std::move(index.value().tracked);  // views kept alive by the index
  tracked_seen.index = std::move(index.value().index);
  // As one walk would end: the error whose place sorts first, the links in path order.
  ErrorLog errors;
  for (WalkOutcome* part : {&tracked, &rest}) {
    if (part->error) errors.add(*std::move(part->error));
  }
  WalkOutcome out;
  out.error = errors.first();
  out.skipped_links = std::move(tracked.skipped_links);
  out.skipped_links.insert(out.skipped_links.end(),
                           std::make_move_iterator(rest.skipped_links.begin()),
                           std::make_move_iterator(rest.skipped_links.end()));
  std::sort(out.skipped_links.begin(), out.skipped_links.end(),
            [](const SkippedLink& a, const SkippedLink& b) { return a.path < b.path; });
  return out;
}

}  // namespace

Result<FileSelection> visit_selected_files(const std::filesystem::path& project_root,
                                           const Manifest& manifest, unsigned workers,
                                           const FileVisitor& visit) {
  std::vector<KindCounts> unknown(workers);
  WalkOutcome walk;
  FileSelection out;
  if (manifest.git) {
    auto visited =
        visit_git_files(project_root, manifest, workers, visit, unknown, out.tracked_seen);
    if (!visited) return visited.error();
    walk = std::move(visited).value();
  } else {
    const std::vector<IgnorePattern>& exclude = manifest.exclude;
    auto wanted = [&](std::string_view path) {
      return language_for_path(path) != nullptr && !is_excluded(exclude, path, false);
    };
    std::function<bool(std::string_view)> enter;
    if (!exclude.empty()) {
      enter = [&](std::string_view dir) { return !is_excluded(exclude, dir, true); };
    }
    // An excluded file was left out on purpose: it is not counted.
    const PassedOver passed_over = [&](unsigned worker, std::string_view path) {
      if (!is_excluded(exclude, path, false)) count_kind(unknown[worker], path);
    };
    walk = walk_files(project_root, manifest.roots, wanted, workers, visit, enter, passed_over);
  }
  if (walk.error) return *std::move(walk.error);
  out.skipped_links = std::move(walk.skipped_links);
  out.unknown_types = merge_kinds(unknown, out.unknown_files);
  return out;
}

}  // namespace vouchline
