#include "placement/runs/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace placement {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Close-on-exec from the start, so a child spawned by another thread at the
// same moment never inherits these ends.
int make_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = Fd(fds[0]);
  pipe.write = Fd(fds[1]);
  return 0;
}

LaunchError system_error(LaunchError::Step step, int code) {
  return LaunchError{step, code, std::strerror(code)};
}

// Spawn attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actions_ready = false;
  bool attributes_ready = false;
  SpawnSetup() {
    actions_ready = posix_spawn_file_actions_init(&actions) == 0;
    attributes_ready = posix_spawnattr_init(&attributes) == 0;
  }
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready) posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child gets its own process group, so everything it starts can be
// killed with it; only the three standard streams; and default signal
// handling with nothing blocked, whatever the launching thread had.
int prepare(SpawnSetup& setup, const std::string& dir, int out_fd, int err_fd) {
  if (!setup.actions_ready || !setup.attributes_ready) return ENOMEM;
  posix_spawn_file_actions_t* actions = &setup.actions;
  int code = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (code == 0) code = posix_spawn_file_actions_adddup2(actions, out_fd, STDOUT_FILENO);
  if (code == 0) code = posix_spawn_file_actions_adddup2(actions, err_fd, STDERR_FILENO);
  if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
  if (code == 0) code = posix_spawn_file_actions_addchdir_np(actions, dir.c_str());
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (code == 0) code = posix_spawnattr_setpgroup(&setup.attributes, 0);
  if (code == 0) code = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (code == 0) code = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  if (code == 0) {
    code = posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  return code;
}

// The process groups of the checkers started and not yet reaped, so an
// interrupted suite can end them: their leaders cannot have been reaped, so
// no id here can belong to another process yet. The lock is held while a
// checker starts and while the groups are killed, so a checker is either
// listed before the kill or never starts. Both are trivially destructible
// (constinit, no destructor to run at exit), so a signal during exit finds
// them intact.
constexpr std::size_t kMaxLiveGroups = 1024;
constinit std::mutex live_lock;
constinit std::array<pid_t, kMaxLiveGroups> live_groups{};

void forget_group(pid_t pid) {
  const std::lock_guard lock(live_lock);
  for (pid_t& entry : live_groups) {
    if (entry == pid) entry = 0;
  }
}

// How the signal handler wakes the watcher: the signal's number, then a post
// of the semaphore (sem_post is async-signal-safe). No descriptor is held, so
// a caller counting its open descriptors sees none appear.
constinit std::atomic<int> pending_signal{0};
sem_t ending_signal_posted;

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: a lock-free store and sem_post, with errno kept for the
// interrupted code.
extern "C" void on_ending_signal(int signal_number) {
  const int saved = errno;
  int none = 0;
  pending_signal.compare_exchange_strong(none, signal_number);  // the first one wins
  ::sem_post(&ending_signal_posted);
  errno = saved;
}

// Runs on a thread of its own with every signal blocked: waits for the first
// ending signal, kills every live checker group while no new checker can
// start, then dies of that signal with its default action.
void watch_for_ending_signal() {
  while (::sem_wait(&ending_signal_posted) != 0) {
    if (errno != EINTR) return;
  }
  const int signal_number = pending_signal.load();
  live_lock.lock();  // never released: the process ends below
  for (pid_t pid : live_groups) {
    if (pid == 0) continue;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // not reached: the default action of each ends the process
}

// Once per process: the watcher thread, then a handler for each ending signal
// that is not ignored (a suite started with SIGHUP ignored, as under nohup,
// keeps it ignored). Without a semaphore or a thread the suite runs as before.
void watch_ending_signals() {
  if (::sem_init(&ending_signal_posted, 0, 0) != 0) return;
  sigset_t all;
  sigset_t old_mask;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old_mask);  // the thread starts with all blocked
  try {
    std::thread(watch_for_ending_signal).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return;
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  for (int signal_number : kEndingSignals) {
    struct sigaction old_action {};
    if (::sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

int reap(pid_t pid, int& status) {
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

// True once the child has ended. It stays unreaped, which keeps its id, the
// id of its process group too, from being handed to another process while
// the group may still be killed.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    // ECHILD: reaped behind this function's back; ended all the same.
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

// Kills whatever is left of the child's process group, the child included.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000 ? 1'000'000 : static_cast<int>(left.count());
}

// Once the child has ended and its group is killed, the outputs end at once
// unless a process that left the group holds them. Reading then stops when
// they stay quiet past this grace, or at twice it if something keeps writing.
constexpr auto kDrainGrace = std::chrono::seconds(2);

// How often to look for the child's end when no process descriptor wakes
// the wait.
constexpr int kExitPollMs = 20;

}  // namespace

std::string describe(const LaunchError& error) {
  if (error.step == LaunchError::Step::timeout) return error.message;
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

std::string debug_value(const LaunchError& error) {
  static constexpr std::array<const char*, 4> kSteps = {"spawn", "read", "wait", "timeout"};
  return std::string("LaunchError { step: ") + kSteps[static_cast<std::size_t>(error.step)] +
         ", code: " + std::to_string(error.code) + ", message: \"" + error.message + "\" }";
}

std::variant<Finished, LaunchError> launch(const std::string& exe,
                                           const std::vector<std::string>& args,
                                           const std::filesystem::path& cwd,
                                           std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Pipe out;
  Pipe err;
  if (int code = make_pipe(out)) return system_error(LaunchError::Step::spawn, code);
  if (int code = make_pipe(err)) return system_error(LaunchError::Step::spawn, code);

  SpawnSetup setup;
  const std::string dir = cwd.string();
  if (int code = prepare(setup, dir, out.write.get(), err.write.get())) {
    return system_error(LaunchError::Step::spawn, code);
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  static std::once_flag watching;
  std::call_once(watching, watch_ending_signals);

  pid_t pid = 0;
  {
    const std::lock_guard lock(live_lock);
    const auto free_entry = std::find(live_groups.begin(), live_groups.end(), 0);
    if (free_entry == live_groups.end()) {
      return LaunchError{
          LaunchError::Step::spawn, EAGAIN,
          "more than " + std::to_string(kMaxLiveGroups) + " checkers running at once"};
    }
    if (int code = posix_spawn(&pid, exe.c_str(), &setup.actions, &setup.attributes, argv.data(),
                               environ)) {
      return system_error(LaunchError::Step::spawn, code);
    }
    *free_entry = pid;
  }
  out.write.reset();
  err.write.reset();
  // Readable when the child ends, so one poll waits for output and the end
  // alike; without it the wait wakes now and then to look.
  const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  Finished finished;
  std::array<Fd*, 2> sources = {&out.read, &err.read};
  std::array<std::string*, 2> sinks = {&finished.stdout_bytes, &finished.stderr_bytes};
  std::optional<LaunchError> failure;
  std::array<char, 65536> buffer;
  bool ended = false;
  bool quiet = false;  // the last wait ran out with nothing to read
  Clock::time_point drain_until = deadline;
  for (;;) {
    if (!ended && has_ended(pid)) {
      ended = true;
      kill_group(pid);
      drain_until = Clock::now() + kDrainGrace;
    }
    if (ended) {
      const Clock::time_point now = Clock::now();
      if (!out.read.open() && !err.read.open()) break;
      if (now >= drain_until && (quiet || now >= drain_until + kDrainGrace)) break;
    }
    if (!ended && Clock::now() >= deadline) {
      failure = LaunchError{LaunchError::Step::timeout, 0, ""};
      break;
    }

    std::array<pollfd, 3> polled{};
    std::array<Fd*, 3> polled_source{};
    std::array<std::string*, 3> polled_sink{};
    nfds_t count = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (!sources[i]->open()) continue;
      polled[count] = pollfd{sources[i]->get(), POLLIN, 0};
      polled_source[count] = sources[i];
      polled_sink[count++] = sinks[i];
    }
    int wait_ms = remaining_ms(ended ? drain_until : deadline);
    if (!ended && pidfd.open()) {
      polled[count++] = pollfd{pidfd.get(), POLLIN, 0};
    } else if (!ended && wait_ms > kExitPollMs) {
      wait_ms = kExitPollMs;
    }
    const int ready = ::poll(polled.data(), count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = system_error(LaunchError::Step::read, errno);
      break;
    }
    quiet = ready == 0;
    for (nfds_t k = 0; k < count && !failure; ++k) {
      if (polled[k].revents == 0 || polled_source[k] == nullptr) continue;
      const ssize_t got = ::read(polled_source[k]->get(), buffer.data(), buffer.size());
      if (got > 0) {
        polled_sink[k]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0) {
        polled_source[k]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        failure = system_error(LaunchError::Step::read, errno);
      }
    }
    if (failure) break;
  }

  // Killed already (at its end or just below); from here the group is no
  // longer the interrupt's to end, and once reaped its id may be reused.
  if (failure) kill_group(pid);
  forget_group(pid);
  if (failure) {
    int ignored = 0;
    reap(pid, ignored);
    if (failure->step == LaunchError::Step::timeout) {
      failure->message =
          "the program did not finish within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
          " s and was killed";
    }
    return *failure;
  }

  int status = 0;
  if (int wait_code = reap(pid, status)) return system_error(LaunchError::Step::wait, wait_code);
  if (WIFEXITED(status)) finished.exit_code = WEXITSTATUS(status);
  return finished;
}

}  // namespace placement
