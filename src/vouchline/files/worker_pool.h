#pragma once

#include <functional>

#include "vouchline/core/error_log.h"

namespace vouchline {

// The number of workers `threads` stands for: itself, or one per core when 0.
unsigned worker_count(unsigned threads);

// Runs work(w) once for each worker w in 0 .. workers-1 and returns when all
// are done: worker 0 on the calling thread, the others on threads of their
// own. When the system refuses a thread (or the memory for one), the work runs
// on the workers it has, so `work` must not wait for a worker other than 0. An
// exception that leaves work(w) ends only that worker: it is kept in `errors`
// as an internal error with no place. Which of several errors a run reports is
// the log's rule (ErrorLog::first), whichever worker met them.
void run_workers(unsigned workers, ErrorLog& errors,
                 const std::function<void(unsigned worker)>& work);

}  // namespace vouchline
