#include "support/traced_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace test_support {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The NUL-terminated text at `address` in the tracee, up to 4096 bytes.
std::string tracee_string(pid_t tid, unsigned long long address) {
  std::string out(4096, '\0');
  iovec local{out.data(), out.size()};
  // An address in the tracee, never dereferenced here.
  iovec remote{reinterpret_cast<void*>(address), out.size()};  // NOLINT(performance-no-int-to-ptr)
  ssize_t n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
  if (n <= 0) {
    // The page may end before 4096 bytes; read what fits in it.
    remote.iov_len = 4096 - (address % 4096);
    local.iov_len = remote.iov_len;
    n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
  }
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out.substr(0, out.find('\0'));
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

TracedRun run_traced(const std::string& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& dir,
                     const std::function<bool(std::string_view)>& watched,
                     const std::function<void()>& before_open) {
  TracedRun run;
  const std::filesystem::path out_path = dir.parent_path() / (dir.filename().string() + ".out");
  const std::filesystem::path err_path = dir.parent_path() / (dir.filename().string() + ".err");
  std::vector<std::string> argv_text = {exe};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // This environment, except that the leak checker of a sanitizer build is off:
  // it stops the program from a thread that traces it, which cannot be done
  // while this process traces it.
  std::vector<std::string> env_text;
  std::string asan_options = "detect_leaks=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("ASAN_OPTIONS=")) {
      asan_options.insert(0, std::string(text.substr(13)) += ':');
    } else {
      env_text.emplace_back(text);
    }
  }
  env_text.push_back("ASAN_OPTIONS=" + asan_options);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      _exit(126);
    }
    raise(SIGSTOP);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return run;
  // Children and threads are traced too, so a program they start is counted.
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                       PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL;
  run.traced = ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) == 0 &&
               ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) == 0;
  if (!run.traced) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return run;
  }
  for (;;) {
    const pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid != pid) continue;
      if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    const int sig = WSTOPSIG(status);
    if (sig == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      const long got = ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info);
      const bool entry = got > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY;
      if (entry && (info.entry.nr == SYS_execve || info.entry.nr == SYS_execveat)) ++run.execs;
      if (entry && !run.hook_ran && (info.entry.nr == SYS_openat || info.entry.nr == SYS_openat2) &&
          watched(last_component(tracee_string(tid, info.entry.args[1])))) {
        run.hook_ran = true;
        before_open();
      }
    } else if (sig != SIGTRAP && sig != SIGSTOP) {
      deliver = sig;  // a real signal for the program; event stops carry none
    }
    ptrace(PTRACE_SYSCALL, tid, nullptr, deliver);
  }
  // Reap whatever is left of the tracee (it dies with the tracer's options).
  while (waitpid(-1, &status, __WALL | WNOHANG) > 0) {
  }
  run.stdout_bytes = slurp(out_path);
  run.stderr_bytes = slurp(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

}  // namespace test_support
