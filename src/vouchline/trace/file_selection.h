#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"
#include "vouchline/core/skipped_link.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/files/walk.h"
#include "vouchline/trace/findings.h"

namespace vouchline {

// What choosing the files met besides the files it handed out.
struct FileSelection {
  std::vector<SkippedLink> skipped_links;  // path order
  std::vector<UnknownType> unknown_types;  // most files first, then by kind
  std::size_t unknown_files = 0;           // the files of unknown_types together
  SeenFiles tracked_seen;  // with git = "on": the tracked files read, as they were seen
};

// Visits, on `workers` workers, each file a check reads: under the manifest's
// roots, not excluded, of a type some language row reads, and with git = "on"
// only the files git would commit (tracked, or untracked and not ignored). A
// file below a directory root that no row reads and no exclude pattern leaves
// out is counted by kind instead, so it never passes in silence. Errors: the
// one walk_files (or visit_listed_files) keeps, and with git = "on" a
// "manifest_error" when the project lies in no git work tree or a root holds
// no file git would commit.
Result<FileSelection> visit_selected_files(const std::filesystem::path& project_root,
                                           const Manifest& manifest, unsigned workers,
                                           const FileVisitor& visit);

}  // namespace vouchline
