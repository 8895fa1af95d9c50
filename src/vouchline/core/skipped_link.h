#pragma once

#include <string>

namespace vouchline {

// A wanted file link the walk did not follow, and why. The walk finds them;
// every report lists them.
struct SkippedLink {
  std::string path;    // project-relative, "/" separated
  std::string reason;  // "leads outside the project", "duplicate of src/a.rs", ...
};

}  // namespace vouchline
