#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/error.h"
#include "vouchline/core/model.h"
#include "vouchline/files/ignore_pattern.h"

namespace vouchline {

inline constexpr std::string_view kManifestName = "vouchline.toml";

// A place in the manifest text, both counted from 1; line 0 when unknown
// (for example a default that the manifest does not write).
struct SourcePosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

struct Requirement {
  std::string id;
  std::string title;                   // empty when the manifest gives none
  std::vector<Stage> required_stages;  // in manifest order, no repeats
  std::size_t line = 0;     // line of the entry's "[[requirements]]" header (or inline table)
  std::size_t id_line = 0;  // line of the entry's `id` key
};

struct Manifest {
  std::vector<std::string> roots;              // project-relative, "/" separated, as written
  std::vector<SourcePosition> root_positions;  // where each root is written; same order as roots
  std::vector<IgnorePattern> exclude;          // [scan] exclude, in manifest order
  bool git = false;                            // [scan] git = "on": scan what git would commit
  SourcePosition git_position;                 // where `git` is written
  std::vector<Requirement> requirements;       // in manifest order, ids unique
  PlacementRules placement;
};

// Parses manifest text. `source_name` is used in error locations
// ("vouchline.toml:5:11"). Every unknown key, wrong type or value is an Error
// of kind "manifest_error" whose message starts with "<section> <key>".
// All problems are reported in file order: the first is the error, the rest
// its `more`. Invalid TOML is one error, since nothing after it can be read.
Result<Manifest> parse_manifest(std::string_view text, std::string_view source_name);

// Reads and parses <project_root>/vouchline.toml, then checks that every root
// is an existing directory, or a regular file of a language the checker reads,
// whose real path lies inside the project's, and
// that at least one requirement is declared; every problem is reported, as
// by parse_manifest. A missing manifest is a "manifest_error" naming the full
// path looked at; an unreadable one is an "io_error" naming it and the
// system's reason.
Result<Manifest> load_manifest(const std::filesystem::path& project_root);

}  // namespace vouchline
