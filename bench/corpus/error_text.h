#pragma once

#include <string>

#include <fmt/format.h>

#include "vouchline/core/error.h"

namespace vouchline::bench {

// "<where>: <kind>: <message>", the checker's diagnostic shape, without
// linking the checker.
inline std::string error_text(const Error& error) {
  return error.where.empty() ? fmt::format("{}: {}", error.kind, error.message)
                             : fmt::format("{}: {}: {}", error.where, error.kind, error.message);
}

}  // namespace vouchline::bench
