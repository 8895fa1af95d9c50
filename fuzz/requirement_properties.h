#pragma once

// What every requirement reader promises on any input: requirements with
// ids by the id rule, each once, their stages and parents sound; or a
// manifest_error whose every entry names a line and column of the file (of
// `text`), or for an archive the archive itself or a line and column of a
// file in it.

#include <string_view>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"

namespace vouchline_fuzz {

enum class Places { in_text, in_archive };

void check_requirements(const vouchline::Result<std::vector<vouchline::Requirement>>& read,
                        std::string_view text, std::string_view source,
                        Places places = Places::in_text);

}  // namespace vouchline_fuzz
