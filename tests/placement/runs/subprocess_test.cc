/*
 * Tests `launch` by running a fake checker program whose behaviour is picked by the `FAKE_`
 * settings handed to `FakeEnv` for the length of each test. The `finished` helper turns a failed
 * launch into a recorded test failure so that the output checks can still run. The cases cover
 * exit codes, arguments, working directory and standard input, death by signal, output much larger
 * than a pipe buffer, launch errors, and the wait bound. The last case runs launches from many
 * threads. Probes then check that no child process and no extra open descriptor is left behind.
 */
#include "placement/runs/subprocess.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "placement/fake_checker/fake_env.h"
#include "placement/runs/process_probes.h"

namespace placement {
namespace {

using namespace std::chrono_literals;
using testing_fake::FakeEnv;
using testing_probes::no_children;
using testing_probes::open_fd_count;

// The path comes from a build definition and must be absolute, because `launch` uses no search
// path.
const std::string kFake = PLACEMENT_FAKE_CHECKER;

// On a launch error this records a non-fatal failure and returns an empty `Finished` (no exit
// code, empty outputs), so the caller's expectations also fail instead of the test aborting.
Finished finished(std::variant<Finished, LaunchError> outcome) {
  if (auto* error = std::get_if<LaunchError>(&outcome)) {
    ADD_FAILURE() << "launch failed: " << debug_value(*error);
    return {};
  }
  return std::get<Finished>(std::move(outcome));
}

TEST(Subprocess, ExitCodesAndOutputsAreKeptApart) {
  // Exit code 7 and distinct texts on each stream show that the code and the two outputs are not
  // mixed up.
  const FakeEnv env({{"FAKE_JSON_STDOUT", "out"}, {"FAKE_STDERR", "err"}, {"FAKE_JSON_EXIT", "7"}});
  const Finished run = finished(launch(kFake, {"--json"}, "/", 10s));
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(7));
  EXPECT_EQ(run.stdout_bytes, "out");
  EXPECT_EQ(run.stderr_bytes, "err");
}

TEST(Subprocess, ArgumentsWorkingDirectoryAndStandardInput) {
  const FakeEnv env({{"FAKE_MODE", "echo"}});
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // A space, an empty string, quotes, `$HOME` and `*` must reach the child verbatim; any shell
  // splitting, quoting or expansion would change the echoed list.
  const Finished run =
      finished(launch(kFake, {"check", "--json", "a b", "", "\"q\"", "$HOME", "*"}, dir, 10s));
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(0));
  // `stdin_at_end` is true because standard input comes from /dev/null, and `cwd` must equal the
  // directory passed in.
  EXPECT_EQ(run.stdout_bytes,
            "{\"args\": [\"check\", \"--json\", \"a b\", \"\", \"\\\"q\\\"\", "
            "\"$HOME\", \"*\"], \"cwd\": \"" +
                dir.string() + "\", \"stdin_at_end\": true, \"findings\": []}\n");
}

TEST(Subprocess, SignalDeathHasNoExitCode) {
  const FakeEnv env({{"FAKE_MODE", "signal"}});
  // With signal death the exit code must be absent, not some made-up number.
  const Finished run = finished(launch(kFake, {}, "/", 10s));
  EXPECT_EQ(run.exit_code, std::nullopt);
}

TEST(Subprocess, BothStreamsFarBeyondThePipeBufferDoNotStall) {
  // Three million bytes on each stream is far beyond a pipe buffer, so reading one pipe to its end
  // before the other would stall the child; the 60 s bound turns such a stall into a failure
  // rather than a hang.
  const FakeEnv env({{"FAKE_MODE", "flood"}, {"FAKE_FLOOD_BYTES", "3000000"}});
  const Finished run = finished(launch(kFake, {}, "/", 60s));
  EXPECT_EQ(run.exit_code, std::optional<std::int32_t>(0));
  EXPECT_EQ(run.stderr_bytes, std::string(3000000, 'e'));
  // Stdout is checked by size only: the flood count plus the length of that frame text.
  EXPECT_EQ(run.stdout_bytes.size(),
            3000000 + std::string("{\"findings\": [], \"pad\": \"\"}\n").size());
}

TEST(Subprocess, LaunchErrorsNameTheSystemError) {
  // A missing program must fail at launch with ENOENT, shown through `describe` as the message
  // plus "(os error 2)".
  const auto missing = launch("/nonexistent/vouchline", {}, "/", 10s);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(missing));
  EXPECT_EQ(describe(std::get<LaunchError>(missing)), "No such file or directory (os error 2)");
  const std::filesystem::path plain = std::filesystem::temp_directory_path() /
                                      ("vl-placement-not-executable-" + std::to_string(::getpid()));
  { std::ofstream(plain) << "text"; }
  // Owner read and write only, with no execute bit, so launching it must fail with EACCES.
  std::filesystem::permissions(
      plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto not_executable = launch(plain.string(), {}, "/", 10s);
  // The file is removed before the assertions, so a failing ASSERT cannot leave it behind.
  std::filesystem::remove(plain);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(not_executable));
  EXPECT_EQ(std::get<LaunchError>(not_executable).code, EACCES);
  // A missing working directory is also a launch error, with ENOENT.
  const auto bad_dir = launch(kFake, {}, "/nonexistent-dir", 10s);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(bad_dir));
  EXPECT_EQ(std::get<LaunchError>(bad_dir).code, ENOENT);
  // No failed launch may leave a child behind.
  EXPECT_TRUE(no_children());
}

TEST(Subprocess, TheWaitBoundKillsAndReaps) {
  const FakeEnv env({{"FAKE_MODE", "sleep"}});
  const int fds_before = open_fd_count();
  // The fake sleeps past the 300 ms bound, so the outcome must be a timeout error.
  const auto outcome = launch(kFake, {}, "/", 300ms);
  ASSERT_TRUE(std::holds_alternative<LaunchError>(outcome));
  const LaunchError& error = std::get<LaunchError>(outcome);
  EXPECT_EQ(error.step, LaunchError::Step::timeout);
  // The message gives the bound in whole seconds, so 300 ms reads as "0 s".
  EXPECT_EQ(describe(error), "the program did not finish within 0 s and was killed");
  EXPECT_TRUE(no_children());
  // Equal descriptor counts show that the pipes of the killed run were closed.
  EXPECT_EQ(open_fd_count(), fds_before);
}

// Sixteen threads each run four floods of 200000 bytes at once to show that concurrent launches
// keep their pipes and children apart.
TEST(Subprocess, NoDescriptorOrChildOutlivesRunsFromSixteenThreads) {
  const FakeEnv env({{"FAKE_MODE", "flood"}, {"FAKE_FLOOD_BYTES", "200000"}});
  const int fds_before = open_fd_count();
  constexpr int kThreads = 16;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&good, t] {
      for (int i = 0; i < 4; ++i) {
        auto outcome = launch(kFake, {}, "/", 60s);
        auto* run = std::get_if<Finished>(&outcome);
        // Each thread writes only its own `good` slot, so the counters need no lock; results are
        // checked after the join because the gtest macros are used on the main thread here.
        if (run != nullptr && run->exit_code == 0 && run->stderr_bytes.size() == 200000) ++good[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], 4) << "thread " << t;
  EXPECT_EQ(open_fd_count(), fds_before);
  EXPECT_TRUE(no_children());
}

}  // namespace
}  // namespace placement
