#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace placement::testing_probes {

// Descriptors this process holds open now.
int open_fd_count();

// True when this process has no child left, running or unreaped.
bool no_children();

// The process id written as decimal text in `file`, if there is one.
std::optional<pid_t> read_pid(const std::filesystem::path& file);

// Waits up to `patience` for `pid` to stop running: gone, or a zombie left
// for whoever adopted it. False when it still runs at the end.
bool stops_running(pid_t pid, std::chrono::milliseconds patience);

// Waits up to `patience` for every process in the process group `group` to
// stop running (gone, or zombies). False when one still runs at the end.
bool group_stops_running(pid_t group, std::chrono::milliseconds patience);

}  // namespace placement::testing_probes
