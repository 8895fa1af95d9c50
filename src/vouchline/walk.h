#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/error.h"

namespace vouchline {

// Lists the regular files under the project-relative `roots` whose
// project-relative path ("/" separated) satisfies `wanted`: sorted, each once
// even when roots overlap. Hidden directories are skipped, directory links are
// not followed, and file links are followed only when they stay inside the
// project. An unreadable directory is an "io_error" naming it.
Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted);

// "./src//a/" -> "src/a"; "." -> "". Roots are joined with this form.
std::string normalize_root(std::string_view root);

}  // namespace vouchline
