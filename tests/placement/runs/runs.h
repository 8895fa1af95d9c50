#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace placement {

struct LaunchError;

// One `check --json` run: the exit code (absent after a signal), the
// standard output decoded as UTF-8, and that output read as JSON.
struct CheckRun {
  std::optional<std::int32_t> exit_code;
  std::string stdout_text;
  nlohmann::json report;

  // The findings whose "code" is the string "misplaced_tag", in report order;
  // fails with "findings array" when "findings" is not an array.
  std::vector<std::reference_wrapper<const nlohmann::json>> misplaced(
      std::source_location where = std::source_location::current()) const;

  // The "code" of every finding, in report order; fails with the missing-value
  // text when "findings" is not an array or a code is not a string.
  std::vector<std::string_view> codes(
      std::source_location where = std::source_location::current()) const;
};

// One launch with a caller-chosen argument list, nothing parsed.
struct DirectRun {
  std::optional<std::int32_t> exit_code;
  std::string stdout_text;
  std::string stderr_text;
};

// The message a case fails with when the checker could not be run:
// "run binary: ..." with the system's reason, or the wait bound in seconds.
std::string launch_failure_text(const LaunchError& error, std::chrono::seconds bound);

// Runs the checker as "check --json" plus `extra_args` in `project` and reads
// its standard output as one JSON document; any exit code is accepted.
CheckRun run_check(const std::filesystem::path& project,
                   const std::vector<std::string>& extra_args = {},
                   std::source_location where = std::source_location::current());

// Runs the checker with exactly `args` in `project` and keeps both outputs.
DirectRun run_direct(const std::filesystem::path& project, const std::vector<std::string>& args,
                     std::source_location where = std::source_location::current());

}  // namespace placement
