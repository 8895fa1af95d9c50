/*
 * Probes that let tests see from outside what is left behind: this process's descriptors and
 * children, a pid stored in a file, and waits until one process or a whole process group stops
 * running. Both waits read /proc/<pid>/stat, count a zombie as stopped, and look once before each
 * 20 ms sleep, so a zero patience still checks once.
 */
#include "placement/runs/process_probes.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace placement::testing_probes {

int open_fd_count() {
  int count = 0;
  // The iterator holds a descriptor on the directory it lists, so that one is counted too; counts
  // taken this way compare with each other.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

bool no_children() {
  int status = 0;
  // A zombie child is reaped by this call, which then returns its pid, so the answer is false and
  // that child is gone afterwards.
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

std::optional<pid_t> read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

namespace {

// The fields after the parenthesised command name in /proc/<pid>/stat:
// state, parent, process group, ...; empty when the process is gone.
std::string stat_after_name(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last ')' is taken because the command name may contain one itself; for "7 (a) b) S 1 7"
  // the result is "S 1 7".
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2) : "";
}

// A process that has ended but was not reaped shows state "Z".
bool is_zombie(pid_t pid) {
  return stat_after_name(std::to_string(pid)).starts_with('Z');
}

// True when a process of `group` runs now (a zombie does not).
bool group_runs(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream fields(stat_after_name(name));
    char state = 0;
    long parent = 0;
    long process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group && state != 'Z') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool stops_running(pid_t pid, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // ESRCH means no such process; EPERM would mean it exists, so only ESRCH counts as gone.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    if (is_zombie(pid)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool group_stops_running(pid_t group, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (!group_runs(group)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace placement::testing_probes
