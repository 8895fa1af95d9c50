#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/error.h"
#include "vouchline/model.h"

namespace vouchline {

inline constexpr std::string_view kManifestName = "vouchline.toml";

struct Requirement {
  std::string id;
  std::string title;                   // empty when the manifest gives none
  std::vector<Stage> required_stages;  // in manifest order, no repeats
  std::size_t line = 0;                // line of the [[requirements]] entry in the manifest
};

struct Manifest {
  std::vector<std::string> roots;  // project-relative, "/" separated, as written
  std::vector<Requirement> requirements;
  PlacementRules placement;
};

// Parses manifest text. `source_name` is used in error locations
// ("vouchline.toml:5:11"). Every unknown key, wrong type or value is an Error
// of kind "manifest_error" whose message starts with "<section> <key>".
Result<Manifest> parse_manifest(std::string_view text, std::string_view source_name);

// Reads and parses <project_root>/vouchline.toml. A missing or unreadable
// file is an Error that says where it looked.
Result<Manifest> load_manifest(const std::filesystem::path& project_root);

}  // namespace vouchline
