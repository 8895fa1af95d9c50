#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "placement/runs/subprocess.h"

namespace test_support {

// Runs the checker at `exe` with `args` in `dir` and returns what it did. A
// launch failure, or a run past a minute, fails the calling test and gives an
// empty result with no exit code.
placement::Finished run_checker(const std::string& exe, const std::filesystem::path& dir,
                                const std::vector<std::string>& args);

}  // namespace test_support
