#include "placement/runs/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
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
  bool ready = false;
  SpawnSetup() { ready = posix_spawn_file_actions_init(&actions) == 0; }
  ~SpawnSetup() {
    if (ready) posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int reap(pid_t pid, int& status) {
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 1'000'000 ? 1'000'000 : static_cast<int>(left.count());
}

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
  if (!setup.ready) return system_error(LaunchError::Step::spawn, ENOMEM);
  const std::string dir = cwd.string();
  int code =
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (code == 0)
    code = posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
  if (code == 0)
    code = posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
  if (code == 0) code = posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
  if (code != 0) return system_error(LaunchError::Step::spawn, code);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  code = posix_spawn(&pid, exe.c_str(), &setup.actions, nullptr, argv.data(), environ);
  if (code != 0) return system_error(LaunchError::Step::spawn, code);
  out.write.reset();
  err.write.reset();

  Finished finished;
  std::array<Fd*, 2> sources = {&out.read, &err.read};
  std::array<std::string*, 2> sinks = {&finished.stdout_bytes, &finished.stderr_bytes};
  std::optional<LaunchError> failure;
  std::array<char, 65536> buffer;
  while ((out.read.open() || err.read.open()) && !failure) {
    std::array<pollfd, 2> polled{};
    nfds_t count = 0;
    std::array<std::size_t, 2> which{};
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (!sources[i]->open()) continue;
      polled[count] = pollfd{sources[i]->get(), POLLIN, 0};
      which[count++] = i;
    }
    const int ready = ::poll(polled.data(), count, remaining_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = system_error(LaunchError::Step::read, errno);
      break;
    }
    if (ready == 0) {
      failure = LaunchError{LaunchError::Step::timeout, 0, ""};
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (polled[k].revents == 0) continue;
      const std::size_t i = which[k];
      const ssize_t got = ::read(sources[i]->get(), buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0) {
        sources[i]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        failure = system_error(LaunchError::Step::read, errno);
        break;
      }
    }
  }

  // Both outputs have ended; the child may still be running. Wait for it
  // within what is left of the bound.
  if (!failure) {
    // A process descriptor makes the wait pollable, hence boundable.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.open()) {
      pollfd exited{pidfd.get(), POLLIN, 0};
      int ready = 0;
      do {
        ready = ::poll(&exited, 1, remaining_ms(deadline));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) failure = LaunchError{LaunchError::Step::timeout, 0, ""};
    }
  }
  if (failure) {
    ::kill(pid, SIGKILL);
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
