#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/error.h"

namespace vouchline {

// A wanted file as the walk hands it out. Open it with
// openat(dir_fd, name.data(), ...) and O_NOFOLLOW while the visit lasts: a
// file link comes as the path of its checked target from the project root
// (dir_fd is then the project root), never through the link.
struct WalkedFile {
  int dir_fd = -1;
  std::string_view name;  // NUL-terminated
  std::string_view path;  // project-relative, "/" separated
};

// Called once per wanted file, from `worker` (0 .. threads-1); an error it
// returns is kept and the walk goes on.
using FileVisitor = std::function<std::optional<Error>(unsigned worker, const WalkedFile& file)>;

// Visits the regular files under the project-relative `roots` whose
// project-relative path satisfies `wanted`, each once even when roots overlap,
// on `threads` threads (0 = one per core) in no particular order. Hidden
// directories are skipped, directory links are not followed, and file links
// are followed only when they stay inside the project. When anything fails
// (an unreadable directory, a missing root, a visit), the error whose place
// sorts first is returned, so the outcome does not depend on timing.
std::optional<Error> walk_files(const std::filesystem::path& project_root,
                                const std::vector<std::string>& roots,
                                const std::function<bool(std::string_view)>& wanted,
                                unsigned threads, const FileVisitor& visit);

// The wanted files' project-relative paths, sorted; see walk_files.
Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted);

// The number of threads `threads` stands for: itself, or one per core when 0.
unsigned worker_count(unsigned threads);

// "./src//a/" -> "src/a"; "." -> "". Roots are joined with this form.
std::string normalize_root(std::string_view root);

}  // namespace vouchline
