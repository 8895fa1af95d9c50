#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vouchline {

// An object id as git's index stores it (SHA-1).
using GitObjectId = std::array<unsigned char, 20>;

// What the checker uses of one entry of git's index file.
struct GitIndexEntry {
  std::uint32_t path_offset = 0;  // the path, from the work tree's top; see GitIndex::path
  std::uint32_t path_size = 0;
  std::uint32_t mode = 0;       // 0100644, 0100755, 0120000 (a link), 0160000 (a submodule)
  std::uint32_t file_size = 0;  // when last staged, the low 32 bits as git keeps them
  std::int32_t mtime_seconds = 0;
  std::uint32_t mtime_nanoseconds = 0;
  std::uint16_t flags = 0;           // git's: assume-valid 0x8000, stage 0x3000
  std::uint16_t flags_extended = 0;  // git's: skip-worktree 0x4000, intent-to-add 0x2000
  GitObjectId id{};

  int stage() const { return (flags >> 12) & 3; }
};

inline constexpr std::uint16_t kGitIndexAssumeValid = 0x8000;
inline constexpr std::uint16_t kGitIndexSkipWorktree = 0x4000;
inline constexpr std::uint32_t kGitModeSubmodule = 0160000;
inline constexpr std::uint32_t kGitModeLink = 0120000;
inline constexpr std::uint32_t kGitModeExecutable = 0100755;

// An index file as read: its entries in the file's order (by path, then
// stage), and its cached trees. The paths of versions 2 and 3 are viewed in
// the bytes read, which must outlive it; version 4's are rebuilt into `built`.
struct GitIndex {
  std::vector<GitIndexEntry> entries;
  std::string_view read;        // the bytes parsed
  std::string built;            // version 4: every entry's path, one after the other
  std::string_view cache_tree;  // the cached-tree extension, in `read`; empty when there is none

  std::string_view path(const GitIndexEntry& e) const {
    return (built.empty() ? read : std::string_view(built)).substr(e.path_offset, e.path_size);
  }
};

// Reads git's index file `bytes` (kept by the caller while the result is
// used): versions 2, 3 and 4, with SHA-1 ids. The
// checksum at its end is not computed: a damaged entry at worst sends a file
// to be looked at again or listed as untracked, and a damaged shape (a
// length past the end, paths out of order) is refused. Nothing (not an
// error) for what this reader leaves to the caller's fuller reader: another
// version, a split or sparse index, an extension git requires and this
// reader does not know, paths out of order, or bytes that do not parse.
std::optional<GitIndex> parse_git_index(std::string_view bytes);

// The tree id the index's cached trees hold for the directory `dir` ("" for
// the top, else "a/b/"), as git would write it for the staged files below
// it; nothing when the cache holds no valid id for it (a file below it was
// staged since the cache was written) or the extension does not parse.
std::optional<GitObjectId> cached_tree_id(const GitIndex& index, std::string_view dir);

}  // namespace vouchline
