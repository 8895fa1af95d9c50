#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vouchline {

// Project-relative paths as seen from another directory, the way compilers
// print them, so that a terminal or an editor opens them from there: from
// proj/src, "src/lib.rs" shows as "lib.rs" and "vouchline.toml" as
// "../vouchline.toml"; from proj's parent, as "proj/src/lib.rs". A default
// one shows them as they are.
class ShownPaths {
 public:
  ShownPaths() = default;
  // `project_root` and `from` are absolute, without "." or ".." components
  // (as canonical paths are).
  ShownPaths(const std::filesystem::path& project_root, const std::filesystem::path& from);

  // `path` (project-relative, "/" separated) as seen from `from`.
  std::string show(std::string_view path) const;

  // The way from `from` to the project root: "" when they are one, else
  // ending in "/" ("../../", "proj/").
  std::string to_root() const;

 private:
  std::vector<std::string> below_;  // `from`'s components under the root, when it lies inside
  std::string outside_;             // the way to the root when `from` lies outside it: "proj/"
};

}  // namespace vouchline
