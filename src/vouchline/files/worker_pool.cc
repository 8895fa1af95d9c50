#include "vouchline/files/worker_pool.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace vouchline {

unsigned worker_count(unsigned threads) {
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

void run_workers(unsigned workers, ErrorLog& errors,
                 const std::function<void(unsigned worker)>& work) {
  // The boundary of a worker: an exception stops here, as an error, so it
  // neither ends the process nor is lost.
  auto guarded = [&](unsigned worker) noexcept {
    try {
      work(worker);
    } catch (...) {
      errors.add_current_exception("");
    }
  };
  std::vector<std::jthread> pool;  // joined when it goes out of scope
  try {
    pool.reserve(workers > 0 ? workers - 1 : 0);
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(guarded, w);
  } catch (...) {
    // The system refused another thread: the work runs on those it has.
  }
  guarded(0);
}

}  // namespace vouchline
