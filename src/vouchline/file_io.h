#pragma once

#include <string>

namespace vouchline {

// A file's whole content, or why it could not be read.
struct FileContent {
  std::string text;
  int error = 0;       // errno of the failed call; 0 on success
  std::string reason;  // the system's message, or "not a regular file"; empty on success
};

// Reads a regular file whole. Anything else (a FIFO, a device, a directory)
// is refused without blocking, so a stray named pipe cannot hang a run.
FileContent read_regular_file(const std::string& path);

}  // namespace vouchline
