#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test_support {

// Everything a run could change about one entry of a directory tree.
struct EntryState {
  unsigned mode = 0;       // type and permission bits, as lstat gives them
  long long mtime_ns = 0;  // modification time
  std::string content;     // a file's bytes, a link's target, a directory's sorted names
  bool operator==(const EntryState&) const = default;
};

// The state of every entry under `root` (links are not followed), keyed by
// the path relative to `root`; the root itself is the key ".".
using TreeSnapshot = std::map<std::string, EntryState>;

TreeSnapshot snapshot_tree(const std::filesystem::path& root);

// One line per entry added, removed or changed between two snapshots; empty
// when they are the same.
std::string snapshot_differences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace test_support
