#include "placement/harness/failure.h"

#include <utility>

namespace placement {

// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the thrown failure
void fail(std::string message, std::source_location where) {
  throw Failure{std::move(message), where};
}

}  // namespace placement
