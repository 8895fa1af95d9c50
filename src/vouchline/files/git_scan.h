#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"
#include "vouchline/files/ignore_pattern.h"
#include "vouchline/files/walk.h"

namespace vouchline {

// The files git would commit below `project_root`, project-relative and
// sorted: those in the index (submodules left out), and untracked ones that
// no ignore rule covers (.gitignore at every level, .git/info/exclude,
// core.excludesFile); ignored directories are not entered. Read only: the
// index is read, never refreshed or written, and nothing is run. Outside a
// git work tree the error is a "git_error" (to be placed by the caller) that
// says why.
Result<std::vector<std::string>> git_listed_files(const std::filesystem::path& project_root);

// git_listed_files in two steps, so that the tracked files may be read while
// the untracked ones are looked for: what the index says below the project
// root, with the ignore rules that hold across the repository, and then,
// from that alone (no libgit2 object: any thread may run it), the untracked
// files. Errors as git_listed_files'.
// The index as git_index_files read it, which git_head may read again from
// (see SeenFiles).
struct GitIndexRead;

struct GitIndexFiles {
  // Project-relative and sorted, viewed in `index`: the files, each once,
  // and the submodules, never entered.
  std::vector<std::string_view> tracked;
  std::vector<std::string_view> submodules;
  std::string work_tree;                      // the work tree's top
  std::string prefix;                         // the project root from the top: "" or "sub/dir/"
  std::vector<IgnorePattern> info_exclude;    // the repository's info/exclude
  std::vector<IgnorePattern> excludes_file;   // core.excludesFile, or git's default for it
  std::shared_ptr<const GitIndexRead> index;  // what the files were read from
};
Result<GitIndexFiles> git_index_files(const std::filesystem::path& project_root);
// The untracked files below the project root that no ignore rule covers,
// project-relative and sorted; ignored directories, nested repositories and
// submodules are not entered, and no tracked file is looked at.
Result<std::vector<std::string>> git_untracked_files(const GitIndexFiles& index);

// The project-relative paths below `project_root` that differ between
// `revision` and the work tree: changed in commits since, staged, unstaged,
// or untracked and not ignored. An unresolvable revision or no work tree is
// a "usage_error" naming it.
Result<std::set<std::string, std::less<>>> git_changed_files(
    const std::filesystem::path& project_root, const std::string& revision);

// The contents at `revision` of each project-relative path of `paths`, in
// order; nothing for a path that names no file there. Errors as
// git_changed_files', and an "io_error" for a file that cannot be read from
// the repository or is larger than kMaxFileBytes.
Result<std::vector<std::optional<std::string>>> git_files_at(
    const std::filesystem::path& project_root, const std::string& revision,
    const std::vector<std::string>& paths);
// What visiting a listed file saw of it, taken from the descriptor it was read
// through, so that comparing it with the index needs no second look.
struct SeenFile {
  std::uint32_t mode = 0;  // st_mode; 0: not visited
  std::int64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
};

// The files a visit of listed files saw: seen[k] is what it saw of paths[k].
struct SeenFiles {
  std::vector<std::string_view> paths;  // project-relative, sorted; kept alive by `index`
  std::vector<SeenFile> seen;
  // The index the paths were listed from, when there was one: read again
  // from here rather than from the file.
  std::shared_ptr<const GitIndexRead> index;
};

// What a report says of the commit a project stands at.
struct GitHead {
  std::string commit;     // the full id of HEAD; empty on a branch with no commit yet
  bool modified = false;  // tracked files below the project root differ from HEAD
  std::string origin;     // the URL of the remote "origin"; empty when there is none
};

// The commit `project_root` stands at, or nothing outside a git work tree.
// Cheap on big trees: untracked files are not looked for, and tracked ones
// are compared by the index's cached file facts, so only files touched since
// the index was written are read. Never writes the index. When `seen` is
// given it is called once, before the index is read (the index it carries,
// if any, is used instead); the regular files it lists (null: none) are
// compared by what it says of them, and only files it does not list, or
// whose facts cannot settle it, are looked at again.
std::optional<GitHead> git_head(const std::filesystem::path& project_root,
                                const std::function<const SeenFiles*()>& seen = {});

// A remote's URL as a report may show it: user names and passwords dropped
// ("https://tok@host/r" is "https://host/r"), the ssh short form
// "git@host:group/repo.git" as "ssh://host/group/repo.git", and a path on
// disk as "" (no address anyone else can use).
std::string shareable_remote_url(std::string_view url);

// Visits `files` (project-relative) on `threads` threads as walk_files visits
// what it walks: each opened from its directory beneath the project root,
// without following links. A file link is not followed but listed as
// skipped; a file missing from the work tree (deleted, not yet committed) is
// passed over. Each file comes to the visit already open (WalkedFile::fd).
// With `seen`, (*seen)[k] is what was seen of files[k]. With `wanted`, a
// file it refuses (asked from the worker that would visit it) is neither
// opened nor visited.
WalkOutcome visit_listed_files(
    const std::filesystem::path& project_root, const std::vector<std::string_view>& files,
    unsigned threads, const FileVisitor& visit, std::vector<SeenFile>* seen = nullptr,
    const std::function<bool(unsigned worker, std::string_view path)>& wanted = {});

}  // namespace vouchline
