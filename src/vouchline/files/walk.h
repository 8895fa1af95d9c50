#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"
#include "vouchline/core/skipped_link.h"

namespace vouchline {

// A wanted file as the walk hands it out. Open it with
// openat(dir_fd, name.data(), ...) and O_NOFOLLOW while the visit lasts. A
// followed file link comes as its target's name in the target's directory,
// opened beneath the project root without following links, and under the
// link's own path: never through the link. When `fd` is not -1 the walk has
// opened the file already (a regular file, `size` bytes when looked at):
// read it from there, and neither close it nor open it again.
struct WalkedFile {
  int dir_fd = -1;
  std::string_view name;  // NUL-terminated
  std::string_view path;  // project-relative, "/" separated
  int fd = -1;
  std::size_t size = 0;
};

// How a walk ended: the error whose place sorts first, if any, and the
// skipped file links in path order.
struct WalkOutcome {
  std::optional<Error> error;
  std::vector<SkippedLink> skipped_links;
};

// Called once per wanted file, from `worker` (0 .. threads-1); an error it
// returns, or an exception it throws (an "internal_error"), is kept and the
// walk goes on.
using FileVisitor = std::function<std::optional<Error>(unsigned worker, const WalkedFile& file)>;

// Called once per regular file below a directory root that `wanted` refuses,
// with its project-relative path, from `worker`; such a file is not opened.
using PassedOver = std::function<void(unsigned worker, std::string_view path)>;

// Visits the regular files under the project-relative `roots` (directories,
// or regular files visited under their path as written) whose
// project-relative path satisfies `wanted`, each once even when roots overlap,
// on `threads` threads (0 = one per core) in no particular order. Each
// directory is opened from its parent's descriptor without following links,
// and each root beneath the project root. Hidden directories are skipped,
// directory links are not followed, and a file link is followed only to a
// regular file inside the project that no root's walk visits and no earlier
// link (in path order) leads to; the others are listed as skipped. When
// anything fails (an unreadable directory, a missing root, a visit), the error
// whose place sorts first is kept, so the outcome does not depend on timing.
// A directory below a root whose project-relative path `enter` (when given)
// refuses is neither listed nor entered. Each regular file listed that
// `wanted` refuses goes to `passed_over` (when given).
WalkOutcome walk_files(const std::filesystem::path& project_root,
                       const std::vector<std::string>& roots,
                       const std::function<bool(std::string_view)>& wanted, unsigned threads,
                       const FileVisitor& visit,
                       const std::function<bool(std::string_view)>& enter = {},
                       const PassedOver& passed_over = {});

// The wanted files' project-relative paths, sorted; see walk_files. The
// skipped links go to `skipped` when it is given.
Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted,
                                            std::vector<SkippedLink>* skipped = nullptr);

// "./src//a/" -> "src/a"; "." -> "". Roots are joined with this form.
std::string normalize_root(std::string_view root);

}  // namespace vouchline
