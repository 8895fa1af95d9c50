#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vouchline/error.h"
#include "vouchline/findings.h"

namespace vouchline {

struct CheckOptions {
  std::filesystem::path project_root = ".";
  std::vector<std::string> ids;  // scope coverage to these requirements; empty = all
  unsigned threads = 0;          // scanning threads; 0 = one per core
};

// Reads the manifest, scans the files under its roots and judges tag
// placement and coverage. Errors: "manifest_error", "usage_error" (an --ids
// entry the manifest does not declare) and "io_error" (unreadable files).
Result<CheckReport> check_project(const CheckOptions& options);

}  // namespace vouchline
