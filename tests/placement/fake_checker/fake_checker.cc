// A stand-in checker for the suite's self-tests. The test picks its
// behaviour through environment variables set before a run:
//   FAKE_MODE      "" (answer), "echo", "signal", "sleep", "flood",
//                  "stripes", "close-early" or "inherited"
//   FAKE_JSON_STDOUT / FAKE_JSON_EXIT    output and exit code with "--json"
//   FAKE_PLAIN_STDOUT / FAKE_PLAIN_EXIT  output and exit code without it
//   FAKE_STDERR    written to standard error in "answer", "signal" and
//                  "close-early" modes
//   FAKE_FLOOD_BYTES  bytes per stream in "flood" and "stripes" modes
//   FAKE_SIGNAL    the signal number "signal" mode dies of (default SIGKILL)
//   FAKE_SLEEP_MS  how long "close-early" runs on after closing both outputs
//                  before it exits with FAKE_JSON_EXIT; forever when unset
//   FAKE_GRANDCHILD  "group" or "escape": before anything else, fork a
//                  process that keeps both outputs open and sleeps until
//                  killed; "escape" moves it into a session of its own
//   FAKE_PID_FILE  where the grandchild's process id is written
//   FAKE_LOG       when set, a file to which each run appends a line: its
//                  directory, a tab, and its arguments joined by spaces
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "placement/fake_checker/stripes.h"

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Prints {"args": [...], "cwd": "...", "findings": []}, a valid report.
int echo(int argc, char** argv) {
  std::string out = "{\"args\": [";
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ", ";
    out += json_string(argv[i]);
  }
  out += "], \"cwd\": " + json_string(std::filesystem::current_path().string());
  out += ", \"stdin_at_end\": ";
  char byte = 0;
  out += ::read(STDIN_FILENO, &byte, 1) == 0 ? "true" : "false";
  out += ", \"findings\": []}\n";
  write_all(STDOUT_FILENO, out);
  return 0;
}

// Fills both pipes far past their buffers, alternating between them, so a
// reader that drains one stream at a time stalls.
int flood() {
  const std::string configured = env("FAKE_FLOOD_BYTES");
  const std::size_t total = configured.empty() ? 1 << 20 : std::stoul(configured);
  const std::string out_chunk(4096, 'o');
  const std::string err_chunk(4096, 'e');
  write_all(STDOUT_FILENO, "{\"findings\": [], \"pad\": \"");
  for (std::size_t done = 0; done < total; done += out_chunk.size()) {
    const std::size_t n = std::min(out_chunk.size(), total - done);
    write_all(STDOUT_FILENO, std::string_view(out_chunk).substr(0, n));
    write_all(STDERR_FILENO, std::string_view(err_chunk).substr(0, n));
  }
  write_all(STDOUT_FILENO, "\"}\n");
  return 0;
}

// Both streams carry the stripe pattern, written in chunks of uneven sizes
// that alternate between the streams and never line up with a reader's
// buffer, so lost, repeated or swapped bytes show.
int stripes() {
  const std::string configured = env("FAKE_FLOOD_BYTES");
  const std::size_t total = configured.empty() ? 1 << 20 : std::stoul(configured);
  static constexpr std::array<std::size_t, 4> kChunks = {4093, 65537, 1, 30011};
  std::string chunk;
  std::array<std::size_t, 2> done = {0, 0};
  for (std::size_t turn = 0; done[0] < total || done[1] < total; ++turn) {
    const int stream = static_cast<int>(turn % 2);
    std::size_t& at = done[static_cast<std::size_t>(stream)];
    const std::size_t n = std::min(kChunks[(turn / 2) % kChunks.size()], total - at);
    chunk.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      chunk[i] = placement::testing_fake::stripe_byte(stream, at + i);
    write_all(stream == 0 ? STDOUT_FILENO : STDERR_FILENO, chunk);
    at += n;
  }
  return 0;
}

// Lists the open descriptors, one number per line, leaving out the one the
// listing itself uses; then the blocked and ignored signal masks as the
// kernel shows them ("SigBlk:\t...", "SigIgn:\t...").
int inherited() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 9;
  std::string out;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == ::dirfd(dir)) continue;
    out += name + "\n";
  }
  ::closedir(dir);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) out += line + "\n";
  }
  write_all(STDOUT_FILENO, out);
  return 0;
}

// Dies of FAKE_SIGNAL with the default action, whatever handlers a runtime
// installed, and without leaving a core file.
int die_of_signal() {
  write_all(STDERR_FILENO, env("FAKE_STDERR"));
  const std::string configured = env("FAKE_SIGNAL");
  const int signal_number = configured.empty() ? SIGKILL : std::atoi(configured.c_str());
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(signal_number, SIG_DFL);
  ::kill(::getpid(), signal_number);
  return 3;
}

// Writes like "answer", closes both outputs and lives on.
int close_early() {
  write_all(STDERR_FILENO, env("FAKE_STDERR"));
  write_all(STDOUT_FILENO, env("FAKE_JSON_STDOUT"));
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  const std::string configured = env("FAKE_SLEEP_MS");
  if (configured.empty()) {
    for (;;) ::pause();
  }
  ::usleep(static_cast<useconds_t>(std::stoul(configured) * 1000));
  const std::string code = env("FAKE_JSON_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}

// Forks a process that inherits both outputs and sleeps until killed; its
// id goes to FAKE_PID_FILE before this returns, and with "escape" it has
// left this process group by then.
void leave_grandchild(const std::string& how) {
  int ready[2];
  if (::pipe(ready) != 0) std::exit(10);
  const pid_t pid = ::fork();
  if (pid < 0) std::exit(11);
  if (pid == 0) {
    if (how == "escape") ::setsid();
    ::close(ready[0]);
    write_all(ready[1], "x");
    ::close(ready[1]);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  if (::read(ready[0], &byte, 1) != 1) std::exit(12);
  ::close(ready[0]);
  const std::string file = env("FAKE_PID_FILE");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(13);
  write_all(fd, std::to_string(pid) + "\n");
  ::close(fd);
}

int answer(int argc, char** argv) {
  bool json = false;
  for (int i = 1; i < argc; ++i) json = json || std::strcmp(argv[i], "--json") == 0;
  write_all(STDERR_FILENO, env("FAKE_STDERR"));
  write_all(STDOUT_FILENO, env(json ? "FAKE_JSON_STDOUT" : "FAKE_PLAIN_STDOUT"));
  const std::string code = env(json ? "FAKE_JSON_EXIT" : "FAKE_PLAIN_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string log = env("FAKE_LOG");
  if (!log.empty()) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::string line = std::filesystem::current_path().string() + "\t";
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    write_all(fd, line + "\n");
    ::close(fd);
  }
  const std::string grandchild = env("FAKE_GRANDCHILD");
  if (!grandchild.empty()) leave_grandchild(grandchild);
  const std::string mode = env("FAKE_MODE");
  if (mode == "echo") return echo(argc, argv);
  if (mode == "flood") return flood();
  if (mode == "stripes") return stripes();
  if (mode == "inherited") return inherited();
  if (mode == "signal") return die_of_signal();
  if (mode == "close-early") return close_early();
  if (mode == "sleep") {
    for (;;) ::pause();
  }
  return answer(argc, argv);
}
