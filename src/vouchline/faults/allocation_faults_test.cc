// What the walks do when memory runs out at the worst moment, or when building
// a message changes errno. Allocations are made to fail, or to change errno,
// on purpose: this program replaces operator new, so it is a test program of
// its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/files/walk.h"
#include "vouchline/files/worker_pool.h"

namespace {

// Per thread, so that only the thread under test is affected: the count of
// allocations to let through before one fails (-1: none fails), and a value
// every allocation leaves in errno (0: errno is left alone).
thread_local int g_allocations_before_failure = -1;
thread_local int g_errno_after_allocation = 0;

void* allocate(std::size_t size) {
  if (g_errno_after_allocation != 0) errno = g_errno_after_allocation;
  if (g_allocations_before_failure == 0) {
    g_allocations_before_failure = -1;
    throw std::bad_alloc();
  }
  if (g_allocations_before_failure > 0) --g_allocations_before_failure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace vouchline {
namespace {

// Thrown by a visit: an exception whose own throwing allocates nothing.
struct VisitFailed {};

// A visit that fails, after which the very first allocation (the one that
// would record its error) fails too.
std::optional<Error> fail_and_starve(unsigned, const WalkedFile&) {
  g_allocations_before_failure = 0;
  throw VisitFailed{};
}

TEST(AllocationFaults, AnErrorThatCannotBeRecordedStillFailsTheRun) {
  test_support::TempTree tree;
  tree.write("a.rs", "");
  // The files git would commit, visited one by one.
  const WalkOutcome listed = visit_listed_files(tree.root(), {"a.rs"}, 1, fail_and_starve);
  ASSERT_TRUE(listed.error.has_value()) << "a failed visit passed";
  EXPECT_EQ(describe(*listed.error), "internal_error: out of memory");
  // The plain walk.
  const WalkOutcome walked = walk_files(
      tree.root(), {"."}, [](std::string_view) { return true; }, 1, fail_and_starve);
  ASSERT_TRUE(walked.error.has_value()) << "a failed visit passed";
  EXPECT_EQ(describe(*walked.error), "internal_error: out of memory");
}

// errno is read right after the call that failed, before a message is built
// (building one allocates, and an allocation may change errno).
TEST(AllocationFaults, TheSystemsReasonIsReadBeforeAnyMessageIsBuilt) {
  test_support::TempTree tree;
  tree.write("a-file-with-a-long-name/x.rs", "");
  std::filesystem::remove_all(tree.root() / "a-file-with-a-long-name");
  tree.write("a-file-with-a-long-name", "not a directory");
  const auto nothing = [](unsigned, const WalkedFile&) { return std::optional<Error>(); };
  g_errno_after_allocation = EDOM;
  const WalkOutcome missing_root = walk_files(
      tree.root(), {"a-root-whose-name-is-long"}, [](std::string_view) { return true; }, 1,
      nothing);
  const WalkOutcome not_a_dir =
      visit_listed_files(tree.root(), {"a-file-with-a-long-name/x.rs"}, 1, nothing);
  g_errno_after_allocation = 0;
  ASSERT_TRUE(missing_root.error.has_value());
  EXPECT_EQ(describe(*missing_root.error),
            "a-root-whose-name-is-long: io_error: scan root not found: No such file or directory");
  ASSERT_TRUE(not_a_dir.error.has_value());
  EXPECT_EQ(describe(*not_a_dir.error),
            "a-file-with-a-long-name: io_error: cannot open directory: Not a directory");
}

// When the system refuses the memory for another thread, the work runs on the
// workers it has: worker 0, on the calling thread, always.
TEST(AllocationFaults, WorkersRunOnTheThreadsTheSystemGives) {
  std::vector<int> runs(4);
  ErrorLog errors;
  // The function holds one reference, so making it allocates nothing; the
  // pool's list of threads is allocated, the first thread is not.
  const std::function<void(unsigned)> work = [&runs](unsigned w) { ++runs[w]; };
  g_allocations_before_failure = 1;
  run_workers(4, errors, work);
  g_allocations_before_failure = -1;
  EXPECT_EQ(runs, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_FALSE(errors.first().has_value());
}

}  // namespace
}  // namespace vouchline
