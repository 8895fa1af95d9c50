#pragma once

#include <chrono>
#include <string_view>

namespace placement {

// Absolute path of the checker every run launches, fixed when the suite is
// built; each executable links exactly one definition.
extern const std::string_view CHECKER_EXE;

// How long a run waits for the checker before killing it.
extern const std::chrono::seconds CHECKER_TIMEOUT;

}  // namespace placement
