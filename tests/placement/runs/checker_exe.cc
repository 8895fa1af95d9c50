// Built once per checker the suite can be pointed at; the definitions come
// from the build (PLACEMENT_CHECKER_PATH, PLACEMENT_CHECKER_TIMEOUT).
#include "placement/runs/checker.h"

namespace placement {

const std::string_view CHECKER_EXE = PLACEMENT_CHECKER_PATH;
const std::chrono::seconds CHECKER_TIMEOUT{PLACEMENT_CHECKER_TIMEOUT};

}  // namespace placement
