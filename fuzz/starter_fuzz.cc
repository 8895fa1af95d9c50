// The guess of `vouchline init` over any list of file names (the input's
// lines): every root it picks is a top-level name the listing holds, one the
// manifest can hold, no hidden entry, build output or the manifest itself;
// and the manifest written with them reads back, with the same roots, the
// same excludes and the example requirement.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "vouchline/config/manifest.h"
#include "vouchline/config/starter.h"
#include "vouchline/core/error.h"
#include "vouchline/core/text.h"
#include "vouchline/scan/languages.h"

namespace {

using vouchline_fuzz::shown;

// The top-level name of a listed path that a file of a known language stands under.
bool holds_known_file(const std::vector<std::string>& paths, std::string_view root) {
  for (const std::string& path : paths) {
    if (path == root || (path.starts_with(root) && path.size() > root.size() &&
                         path[root.size()] == '/' && path.back() != '/')) {
      if (vouchline::language_for_path(path) != nullptr) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    paths.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const vouchline::StarterScan scan = vouchline::guess_scan(paths);
  FUZZ_CHECK(!scan.roots.empty(), "no root for {}", shown(input));
  for (const std::string& root : scan.roots) {
    if (root == ".") {
      FUZZ_CHECK(scan.roots.size() == 1, "\".\" beside other roots for {}", shown(input));
      continue;
    }
    FUZZ_CHECK(vouchline::valid_utf8(root) && root.find_first_of("/\\") == std::string::npos &&
                   root.front() != '.' && root != vouchline::kManifestName &&
                   !vouchline::is_build_output_dir(root),
               "root {} from {}", shown(root), shown(input));
    for (const char c : root) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, "root {} holds a control", shown(root));
    }
    FUZZ_CHECK(holds_known_file(paths, root), "root {} holds no file of a known language in {}",
               shown(root), shown(input));
  }
  for (const std::string& pattern : scan.exclude) {
    FUZZ_CHECK(
        pattern.size() > 1 && pattern.back() == '/' &&
            vouchline::is_build_output_dir(std::string_view(pattern).substr(0, pattern.size() - 1)),
        "exclude {} from {}", shown(pattern), shown(input));
  }
  for (const bool git : {false, true}) {
    const std::string text = vouchline::starter_manifest(scan, git);
    auto read = vouchline::parse_manifest(text, vouchline::kManifestName);
    FUZZ_CHECK(read.ok(), "the starter does not read back ({}): {}",
               read.ok() ? "" : vouchline::describe(read.error()), shown(text));
    const vouchline::Manifest& m = read.value();
    FUZZ_CHECK(m.roots == scan.roots && m.exclude.size() == scan.exclude.size() && m.git == git,
               "the starter reads back otherwise: {}", shown(text));
    FUZZ_CHECK(m.requirements.size() == 1 && m.requirements[0].id == vouchline::kStarterExampleId,
               "the example requirement: {}", shown(text));
  }
  return 0;
}
