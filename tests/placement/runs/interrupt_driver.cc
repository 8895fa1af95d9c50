// Stands in for the suite in the interrupt tests: launches the program given
// first once in each directory given after it, all at once and each with a
// bound far past any test, and waits for every run to end.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "placement/runs/subprocess.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: interrupt_driver PROGRAM DIR...\n", stderr);
    return 2;
  }
  const std::string program = argv[1];
  std::vector<std::thread> runs;
  for (int i = 2; i < argc; ++i) {
    runs.emplace_back([&program, dir = std::string(argv[i])] {
      placement::launch(program, {}, dir, std::chrono::hours(1));
    });
  }
  for (std::thread& run : runs) run.join();
  return 0;
}
