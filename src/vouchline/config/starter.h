#pragma once

// The starter manifest that `vouchline init` writes: its scan settings
// guessed from what the directory holds, its text, and the writing of it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"

namespace vouchline {

// The id of the one requirement a starter manifest declares, as an example.
inline constexpr std::string_view kStarterExampleId = "EXAMPLE-1";

// The names of directories that hold what a build, a package manager or a
// vendoring step made, never a project's own sources: never a scan root, and
// excluded where they stand below one.
bool is_build_output_dir(std::string_view name);

// What a starter manifest scans.
struct StarterScan {
  // The top-level directories that hold a file of a known language (outside
  // hidden and build-output directories), sorted, then the top-level files
  // of a known language, sorted; ["."] when there are none.
  std::vector<std::string> roots;
  // "name/" for each build-output directory name that stands below a root
  // (any directory, with the root "."), sorted.
  std::vector<std::string> exclude;
};

// Guesses the scan roots from the project-relative paths ("/" separated) of
// the files a directory holds; a directory that was not entered may be
// listed as its path with a trailing "/" ("web/node_modules/"). Hidden
// entries, build-output directories, vouchline.toml itself, and names a
// manifest cannot hold as a root (not UTF-8, control characters, "\") are
// never roots. Pure: nothing is read.
StarterScan guess_scan(const std::vector<std::string>& paths);

// The text of a starter manifest: [scan] with `scan` and `git` ("on" or
// "off"), each key explained in a comment; one example requirement
// (kStarterExampleId, one required stage) under a comment that explains
// trace tags; and a commented-out [sources] example. The comments hold no
// trace tag, so a manifest that a root scans traces nothing.
std::string starter_manifest(const StarterScan& scan, bool git);

// What `vouchline init` wrote.
struct Starter {
  std::filesystem::path manifest;  // `dir` / vouchline.toml
  StarterScan scan;
  bool git = false;  // `dir` lies in a git work tree: the manifest has git = "on"
};

// Writes a starter manifest into `dir`: in a git work tree with git = "on"
// and roots guessed from the files git would commit, else (or when git
// would commit nothing there) with git = "off" and roots guessed from a walk that enters no hidden, build-output or
// linked directory. Never replaces a file: an existing vouchline.toml is a
// "usage_error"; a directory that is missing or cannot be written to is an
// "io_error".
Result<Starter> write_starter(const std::filesystem::path& dir);

}  // namespace vouchline
