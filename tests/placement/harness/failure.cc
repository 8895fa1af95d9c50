#include "placement/harness/failure.h"

#include <utility>

namespace placement {

void fail(std::string message, std::source_location where) {
  throw Failure{std::move(message), where};
}

}  // namespace placement
