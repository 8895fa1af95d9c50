#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vouchline::bench {

struct FloorStats {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::vector<std::string> errors;  // paths that could not be listed or read, with the reason
};

// Reads every regular file under `roots` into a reused per-thread buffer on
// `threads` workers sharing one queue of directories, and nothing else. Walks
// as the checker does: hidden directories skipped, directory links not
// followed, file links read.
FloorStats read_tree(const std::vector<std::string>& roots, unsigned threads);

}  // namespace vouchline::bench
