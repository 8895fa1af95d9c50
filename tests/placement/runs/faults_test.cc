// Checkers that misbehave: each run must end with a result or a clear
// failure, and leave no descriptor, child or descendant behind.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "placement/fake_checker/fake_env.h"
#include "placement/fake_checker/stripes.h"
#include "placement/harness/failure.h"
#include "placement/runs/checker.h"
#include "placement/runs/process_probes.h"
#include "placement/runs/runs.h"
#include "placement/runs/subprocess.h"
#include "placement/scratch/scratch.h"

extern char** environ;

namespace placement {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_fake::FakeEnv;
using Code = std::optional<std::int32_t>;

const std::string kFake = PLACEMENT_FAKE_CHECKER;
const std::string kInterruptDriver = PLACEMENT_INTERRUPT_DRIVER;

// Long enough for a trivial run on a loaded machine under sanitizers; the
// faults below either finish far sooner or are meant to hit a short bound.
constexpr auto kGenerous = 60s;
// How long a killed process may take to disappear.
constexpr auto kPatience = 20s;

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { fds_before_ = testing_probes::open_fd_count(); }

  // Called after every run: nothing of it may remain in this process.
  void expect_nothing_left() const {
    EXPECT_EQ(testing_probes::open_fd_count(), fds_before_) << "a descriptor outlived the run";
    EXPECT_TRUE(testing_probes::no_children()) << "a child is still running or unreaped";
  }

  // The grandchild the fake checker reported, which must stop running.
  void expect_grandchild_ended() const {
    const std::optional<pid_t> pid = testing_probes::read_pid(pid_file);
    ASSERT_TRUE(pid.has_value()) << "the fake checker wrote no grandchild id";
    EXPECT_TRUE(testing_probes::stops_running(*pid, kPatience)) << "grandchild " << *pid;
    fs::remove(pid_file);
  }

  const fs::path dir = scratch_project();
  const fs::path pid_file = dir / "grandchild.pid";

 private:
  int fds_before_ = 0;
};

const LaunchError* error_of(const std::variant<Finished, LaunchError>& outcome) {
  return std::get_if<LaunchError>(&outcome);
}

// Where `bytes` first departs from the stripe pattern of `stream`, if it does.
std::optional<std::size_t> first_stripe_mismatch(std::string_view bytes, int stream) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != testing_fake::stripe_byte(stream, i)) return i;
  }
  return std::nullopt;
}

// The signals 1 to 31 in the hexadecimal mask on the line "<name>:\t..." of
// `report`; the C library keeps signals above them for itself.
unsigned long standard_signals_in(const std::string& report, std::string_view name) {
  const std::string key = std::string(name) + ":\t";
  const std::size_t at = report.find(key);
  if (at == std::string::npos) return ~0UL;
  return std::stoul(report.substr(at + key.size(), 16), nullptr, 16) & 0x7FFFFFFFUL;
}

struct NeverEndsCase {
  std::string_view name;
  std::string grandchild;
};

TEST_F(Faults, ACheckerThatNeverEndsIsKilledWithItsDescendantsAtTheBound) {
  const NeverEndsCase cases[] = {{"alone", ""}, {"with a grandchild holding the outputs", "group"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FakeEnv env({{"FAKE_MODE", "sleep"},
                       {"FAKE_GRANDCHILD", c.grandchild},
                       {"FAKE_PID_FILE", pid_file.string()}});
    const auto outcome = launch(kFake, {}, "/", 1s);
    const LaunchError* error = error_of(outcome);
    ASSERT_NE(error, nullptr) << "the run finished";
    EXPECT_EQ(error->step, LaunchError::Step::timeout);
    EXPECT_EQ(describe(*error), "the program did not finish within 1 s and was killed");
    EXPECT_EQ(launch_failure_text(*error, 1s),
              "run binary: the checker did not finish within 1 s and was killed");
    if (!c.grandchild.empty()) expect_grandchild_ended();
    expect_nothing_left();
  }
}

TEST_F(Faults, TheSuiteFailsAStuckCaseWithTheBoundInItsMessage) {
  const FakeEnv env(
      {{"FAKE_MODE", "sleep"}, {"FAKE_GRANDCHILD", "group"}, {"FAKE_PID_FILE", pid_file.string()}});
  std::string message;
  try {
    run_check(dir);
  } catch (const Failure& failure) {
    message = failure.message;
  }
  EXPECT_EQ(message, "run binary: the checker did not finish within " +
                         std::to_string(CHECKER_TIMEOUT.count()) + " s and was killed");
  expect_grandchild_ended();
  expect_nothing_left();
}

TEST_F(Faults, SixtyFourMebibytesOnBothStreamsAtOnceArriveWhole) {
  constexpr std::size_t kEach = std::size_t{64} << 20;
  const FakeEnv env({{"FAKE_MODE", "stripes"}, {"FAKE_FLOOD_BYTES", std::to_string(kEach)}});
  // The bound only stops a deadlocked run from holding the test forever.
  auto outcome = launch(kFake, {}, "/", 180s);
  if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
  const Finished& run = std::get<Finished>(outcome);
  EXPECT_EQ(run.exit_code, Code(0));
  EXPECT_EQ(run.stdout_bytes.size(), kEach);
  EXPECT_EQ(run.stderr_bytes.size(), kEach);
  EXPECT_EQ(first_stripe_mismatch(run.stdout_bytes, 0), std::nullopt);
  EXPECT_EQ(first_stripe_mismatch(run.stderr_bytes, 1), std::nullopt);
  expect_nothing_left();
}

struct SignalCase {
  std::string_view name;
  std::string mode;
  std::string signal_or_exit;
  Code expected;
};

TEST_F(Faults, DeathBySignalHasNoExitCodeAndKeepsWhatWasWritten) {
  const SignalCase cases[] = {
      {"SIGKILL", "signal", std::to_string(SIGKILL), std::nullopt},
      {"SIGTERM", "signal", std::to_string(SIGTERM), std::nullopt},
      {"SIGSEGV", "signal", std::to_string(SIGSEGV), std::nullopt},
      {"SIGABRT", "signal", std::to_string(SIGABRT), std::nullopt},
      {"SIGPIPE", "signal", std::to_string(SIGPIPE), std::nullopt},
      // What a shell would print for a SIGKILL death is a plain exit code here.
      {"exit 137", "", "137", Code(137)},
      {"exit 0", "", "0", Code(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FakeEnv env({{"FAKE_MODE", c.mode},
                       {"FAKE_SIGNAL", c.signal_or_exit},
                       {"FAKE_JSON_EXIT", c.signal_or_exit},
                       {"FAKE_STDERR", "last words\n"}});
    auto outcome = launch(kFake, {"--json"}, "/", kGenerous);
    if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
    const Finished& run = std::get<Finished>(outcome);
    EXPECT_EQ(run.exit_code, c.expected);
    EXPECT_EQ(run.stderr_bytes, "last words\n");
    expect_nothing_left();
  }
}

struct ClosedEarlyCase {
  std::string_view name;
  std::string sleep_ms;  // empty: the fake never exits
  std::string grandchild;
  std::chrono::milliseconds bound;
  Code expected;  // absent: the bound fires
};

TEST_F(Faults, OutputsClosedEarlyStillWaitForTheProcess) {
  const ClosedEarlyCase cases[] = {
      {"exits a little later", "300", "", kGenerous, Code(5)},
      {"never exits", "", "", 1s, std::nullopt},
      {"exits, a grandchild keeps the outputs", "300", "group", kGenerous, Code(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FakeEnv env({{"FAKE_MODE", "close-early"},
                       {"FAKE_SLEEP_MS", c.sleep_ms},
                       {"FAKE_JSON_STDOUT", "{\"partial\": true}"},
                       {"FAKE_STDERR", "closing\n"},
                       {"FAKE_JSON_EXIT", "5"},
                       {"FAKE_GRANDCHILD", c.grandchild},
                       {"FAKE_PID_FILE", pid_file.string()}});
    auto outcome = launch(kFake, {}, "/", c.bound);
    if (c.expected) {
      if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
      const Finished& run = std::get<Finished>(outcome);
      EXPECT_EQ(run.exit_code, c.expected);
      EXPECT_EQ(run.stdout_bytes, "{\"partial\": true}");
      EXPECT_EQ(run.stderr_bytes, "closing\n");
    } else {
      const LaunchError* error = error_of(outcome);
      ASSERT_NE(error, nullptr) << "the run finished";
      EXPECT_EQ(error->step, LaunchError::Step::timeout);
    }
    if (!c.grandchild.empty()) expect_grandchild_ended();
    expect_nothing_left();
  }
}

TEST_F(Faults, AGrandchildHoldingTheOutputsDoesNotHoldTheRun) {
  // The checker answers and exits at once; its grandchild sleeps with both
  // outputs open. The run ends with the checker's answer, and the
  // grandchild ends with the checker.
  const FakeEnv env({{"FAKE_JSON_STDOUT", "{\"findings\": []}\n"},
                     {"FAKE_STDERR", "bye\n"},
                     {"FAKE_JSON_EXIT", "4"},
                     {"FAKE_GRANDCHILD", "group"},
                     {"FAKE_PID_FILE", pid_file.string()}});
  auto outcome = launch(kFake, {"--json"}, "/", kGenerous);
  if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
  const Finished& run = std::get<Finished>(outcome);
  EXPECT_EQ(run.exit_code, Code(4));
  EXPECT_EQ(run.stdout_bytes, "{\"findings\": []}\n");
  EXPECT_EQ(run.stderr_bytes, "bye\n");
  expect_grandchild_ended();
  expect_nothing_left();
}

TEST_F(Faults, AGrandchildInASessionOfItsOwnCannotHoldTheRunEither) {
  // Out of the checker's process group it is beyond the launcher's reach;
  // the run still ends with the checker's answer instead of waiting on it.
  const FakeEnv env({{"FAKE_JSON_STDOUT", "{\"findings\": []}\n"},
                     {"FAKE_JSON_EXIT", "4"},
                     {"FAKE_GRANDCHILD", "escape"},
                     {"FAKE_PID_FILE", pid_file.string()}});
  auto outcome = launch(kFake, {"--json"}, "/", kGenerous);
  const std::optional<pid_t> grandchild = testing_probes::read_pid(pid_file);
  ASSERT_TRUE(grandchild.has_value());
  // Ends the escaped process whatever the assertions below find.
  struct Reaper {
    pid_t pid;
    ~Reaper() { ::kill(pid, SIGKILL); }
  } reaper{*grandchild};
  if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
  const Finished& run = std::get<Finished>(outcome);
  EXPECT_EQ(run.exit_code, Code(4));
  EXPECT_EQ(run.stdout_bytes, "{\"findings\": []}\n");
  EXPECT_EQ(::kill(*grandchild, 0), 0) << "the escaped grandchild should have outlived the run";
  expect_nothing_left();
}

struct CannotRunCase {
  std::string_view name;
  std::string relative;  // under the test's directory
  std::string expected;
};

TEST_F(Faults, ProgramsThatCannotRunFailWithTheSystemReason) {
  write_file(dir, "no-exec-bit", "#!/bin/sh\nexit 0\n");
  ::chmod((dir / "no-exec-bit").c_str(), 0644);
  write_file(dir, "not-a-program", "just text\n");
  ::chmod((dir / "not-a-program").c_str(), 0755);
  fs::create_directory(dir / "a-directory");
  const CannotRunCase cases[] = {
      {"no execute permission", "no-exec-bit", "run binary: Permission denied (os error 13)"},
      {"a directory", "a-directory", "run binary: Permission denied (os error 13)"},
      {"missing", "no-such-file", "run binary: No such file or directory (os error 2)"},
      {"under a plain file", "no-exec-bit/inner", "run binary: Not a directory (os error 20)"},
      {"no known format", "not-a-program", "run binary: Exec format error (os error 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto outcome = launch((dir / c.relative).string(), {"check"}, dir, kGenerous);
    const LaunchError* error = error_of(outcome);
    ASSERT_NE(error, nullptr) << "the run started";
    EXPECT_EQ(error->step, LaunchError::Step::spawn);
    EXPECT_EQ(launch_failure_text(*error, CHECKER_TIMEOUT), c.expected);
    expect_nothing_left();
  }
}

TEST_F(Faults, TheCheckerStartsWithTheStandardStreamsAndDefaultSignalsOnly) {
  // Opened without close-on-exec, as a library or another thread might.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // A launching thread that blocks a signal and a process that ignores one
  // must not hand either on.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t old_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
  const auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  const FakeEnv env({{"FAKE_MODE", "inherited"}});
  auto outcome = launch(kFake, {}, "/", kGenerous);
  ::signal(SIGPIPE, old_pipe);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(stray);
  if (const LaunchError* error = error_of(outcome)) FAIL() << debug_value(*error);
  const std::string& report = std::get<Finished>(outcome).stdout_bytes;
  EXPECT_TRUE(report.starts_with("0\n1\n2\nSig")) << report;
  EXPECT_EQ(standard_signals_in(report, "SigBlk"), 0u) << report;
  EXPECT_EQ(standard_signals_in(report, "SigIgn"), 0u) << report;
  expect_nothing_left();
}

// Starts the interrupt driver on the fake checker, one run in each of `dirs`,
// in a process group of its own and with default handling of every signal
// (a test runner may have left SIGINT ignored); 0 when it cannot start.
pid_t start_interrupt_driver(const std::vector<fs::path>& dirs) {
  std::vector<std::string> args = {kInterruptDriver, kFake};
  for (const fs::path& d : dirs) args.push_back(d.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int code = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return code == 0 ? pid : 0;
}

// Waits up to `patience` for `pid` to end and reaps it; its wait status, or
// nothing when it still runs.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// The process id written to `file`, once it is there.
std::optional<pid_t> wait_for_pid(const fs::path& file, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (auto pid = testing_probes::read_pid(file)) return pid;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

struct EndingSignalCase {
  std::string_view name;
  int signal_number;
};

TEST_F(Faults, AnInterruptedSuiteEndsTheCheckersItStartedAndDiesOfTheSameSignal) {
  const EndingSignalCase cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  // Each checker never ends and leaves a grandchild in its group; the pid
  // file is relative, so each run writes its own in its own directory.
  const FakeEnv env(
      {{"FAKE_MODE", "sleep"}, {"FAKE_GRANDCHILD", "group"}, {"FAKE_PID_FILE", "grandchild.pid"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::vector<fs::path> runs = {dir / c.name / "first", dir / c.name / "second"};
    for (const fs::path& run : runs) fs::create_directories(run);
    const pid_t driver = start_interrupt_driver(runs);
    ASSERT_NE(driver, 0) << "the driver did not start";
    // Whatever the assertions find, nothing started here outlives the test.
    struct Cleanup {
      pid_t driver;
      std::vector<pid_t> groups;
      bool driver_reaped = false;
      ~Cleanup() {
        for (pid_t group : groups) {
          if (testing_probes::group_stops_running(group, 0ms)) continue;
          ::kill(-group, SIGKILL);
        }
        if (!driver_reaped) {
          ::kill(driver, SIGKILL);
          wait_for_end(driver, kPatience);
        }
      }
    } cleanup{driver, {}};

    for (const fs::path& run : runs) {
      const std::optional<pid_t> grandchild = wait_for_pid(run / "grandchild.pid", kPatience);
      ASSERT_TRUE(grandchild.has_value()) << "no checker started in " << run;
      // The checker leads the group its grandchild is in.
      const pid_t group = ::getpgid(*grandchild);
      ASSERT_GT(group, 0);
      ASSERT_NE(group, driver) << "the checker shares the driver's group";
      cleanup.groups.push_back(group);
    }

    ASSERT_EQ(::kill(driver, c.signal_number), 0);
    const std::optional<int> status = wait_for_end(driver, kPatience);
    ASSERT_TRUE(status.has_value()) << "the driver outlived the signal";
    cleanup.driver_reaped = true;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number)
        << "wait status " << *status;
    for (pid_t group : cleanup.groups) {
      EXPECT_TRUE(testing_probes::group_stops_running(group, kPatience))
          << "checker group " << group << " outlived the driver";
    }
  }
  expect_nothing_left();
}

}  // namespace
}  // namespace placement
