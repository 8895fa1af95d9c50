#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// What a traced program did.
struct TracedRun {
  bool traced = false;           // false: this system does not allow tracing
  std::optional<int> exit_code;  // absent when a signal ended it
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool hook_ran = false;  // the watched name was opened
  std::size_t execs = 0;  // programs it started, counting its own start
};

// Runs `exe` with `args` in `dir` under ptrace, and the first time any of its
// threads is about to open a path (openat, openat2) whose last component satisfies `watched`, runs
// `before_open` while that thread is held, then lets the call go on. This makes
// a file change at one exact moment of a run, between the program listing a
// directory and opening what it listed, with no hook in the program itself.
// Every program start (execve) by the program or its threads is counted.
TracedRun run_traced(const std::string& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& dir,
                     const std::function<bool(std::string_view)>& watched,
                     const std::function<void()>& before_open);

}  // namespace test_support
