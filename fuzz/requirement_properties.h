#pragma once

// What every requirement reader promises on any input: requirements with
// ids by the id rule, each once, their stages and parents sound; or a
// manifest_error whose every entry names a line and column of the file.

#include <string_view>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"

namespace vouchline_fuzz {

void check_requirements(const vouchline::Result<std::vector<vouchline::Requirement>>& read,
                        std::string_view text, std::string_view source);

}  // namespace vouchline_fuzz
