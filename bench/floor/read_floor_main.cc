// Reads every file under the given directories on all cores and prints how
// many files and bytes it read: the least any checker of the tree must do.

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "read_floor.h"

int main(int argc, char** argv) {
  std::vector<std::string> roots(argv + 1, argv + argc);
  if (roots.empty()) roots.emplace_back(".");
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  const vouchline::bench::FloorStats stats = vouchline::bench::read_tree(roots, threads);
  for (const std::string& e : stats.errors)
    std::fprintf(stderr, "vouchline_read_floor: %s\n", e.c_str());
  std::printf("read %llu files, %llu bytes on %u threads\n",
              static_cast<unsigned long long>(stats.files),
              static_cast<unsigned long long>(stats.bytes), threads);
  return stats.errors.empty() ? 0 : 1;
}
