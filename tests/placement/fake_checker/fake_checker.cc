// A stand-in checker for the suite's self-tests. The test picks its
// behaviour through environment variables set before a run:
//   FAKE_MODE      "" (answer), "echo", "signal", "sleep" or "flood"
//   FAKE_JSON_STDOUT / FAKE_JSON_EXIT    output and exit code with "--json"
//   FAKE_PLAIN_STDOUT / FAKE_PLAIN_EXIT  output and exit code without it
//   FAKE_STDERR    written to standard error in "answer" mode
//   FAKE_FLOOD_BYTES  bytes per stream in "flood" mode
//   FAKE_LOG       when set, a file to which each run appends a line: its
//                  directory, a tab, and its arguments joined by spaces
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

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
  const std::string mode = env("FAKE_MODE");
  if (mode == "echo") return echo(argc, argv);
  if (mode == "flood") return flood();
  if (mode == "signal") {
    ::kill(::getpid(), SIGKILL);
    return 3;
  }
  if (mode == "sleep") {
    for (;;) ::pause();
  }
  return answer(argc, argv);
}
