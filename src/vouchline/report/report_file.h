#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vouchline/core/error.h"
#include "vouchline/report/report.h"

namespace vouchline {

// Writes what `write` gives its sink to the file at `path`, whole or not at
// all: into a new file beside it, flushed to disk, then renamed over `path`.
// When `write` or any step fails the temporary file is removed, `path` is left
// as it was, and the error (kind "io_error", where `path`) says why, led by
// `what`.
std::optional<Error> write_file_whole(const std::string& path,
                                      const std::function<bool(const TextSink&)>& write,
                                      std::string_view what = "cannot write the report");

}  // namespace vouchline
