#include "vouchline/files/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vouchline {
namespace {

TEST(WorkerPool, ZeroThreadsMeansOnePerCore) {
  EXPECT_GE(worker_count(0), 1u);
  EXPECT_EQ(worker_count(0), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(worker_count(3), 3u);
}

// Every worker runs once, worker 0 on the calling thread and the others on
// threads of their own, and all are done when the call returns.
TEST(WorkerPool, EachWorkerRunsOnceWorkerZeroOnTheCaller) {
  for (unsigned workers : {1u, 2u, 5u}) {
    SCOPED_TRACE(workers);
    std::mutex mutex;
    std::vector<int> runs(workers);
    std::vector<std::thread::id> on(workers);
    ErrorLog errors;
    run_workers(workers, errors, [&](unsigned w) {
      const std::lock_guard lock(mutex);
      ++runs.at(w);
      on.at(w) = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(workers, 1));
    EXPECT_EQ(on[0], std::this_thread::get_id());
    for (unsigned w = 1; w < workers; ++w) EXPECT_NE(on[w], on[0]) << w;
    EXPECT_FALSE(errors.first());
  }
}

// An exception that leaves a worker is an error of the run, never the end of
// the process, and the other workers finish; of several errors the log
// reports the one whose place sorts first, whichever worker met it.
TEST(WorkerPool, ExceptionsStopAtTheWorkerBoundaryAsErrors) {
  std::mutex mutex;
  std::vector<unsigned> finished;
  ErrorLog errors;
  run_workers(4, errors, [&](unsigned w) {
    if (w == 1) errors.add(Error{"io_error", "src/b.rs", "cannot read: Permission denied"});
    if (w == 2) errors.add(Error{"io_error", "src/a.rs", "cannot read: Permission denied"});
    if (w == 3) throw std::runtime_error("boom");
    const std::lock_guard lock(mutex);
    finished.push_back(w);
  });
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<unsigned>{0, 1, 2}));
  // The exception has no place, so it sorts before the files' errors.
  const auto first = errors.first();
  ASSERT_TRUE(first);
  EXPECT_EQ(describe(*first), "internal_error: unexpected failure: boom");

  ErrorLog files_only;
  run_workers(3, files_only, [&](unsigned w) {
    if (w == 2) files_only.add(Error{"io_error", "src/a.rs", "cannot read: x"});
    if (w == 0) files_only.add(Error{"io_error", "src/b.rs", "cannot read: x"});
  });
  const auto file_first = files_only.first();
  ASSERT_TRUE(file_first);
  EXPECT_EQ(file_first->where, "src/a.rs");
}

}  // namespace
}  // namespace vouchline
