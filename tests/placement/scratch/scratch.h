#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

namespace placement {

// An operating-system error with the step and path it happened on. `code`
// is 0 for a failure that is no system error (a clock before the epoch).
struct OsError {
  int code = 0;
  std::string message;
  std::string operation;
  std::string path;
};

std::string debug_value(const OsError& error);

// The directory name for a process id and a nanosecond count:
// "vl-placement-{pid}-{nanos}".
std::string scratch_name(std::uint32_t pid, std::uint64_t nanos);

// A nanosecond count from the wall clock, strictly above every count handed
// out before in this process, so two calls never share a directory.
std::variant<std::uint64_t, OsError> next_scratch_nanos();

// Non-failing forms of the routines below.
std::variant<std::filesystem::path, OsError> try_scratch_project();
std::optional<OsError> try_write_file(const std::filesystem::path& project,
                                      std::string_view relative, std::string_view content);

// The manifest text: the fixed template with `extra_section` inserted
// verbatim before the requirement and `stages` after "required_stages = ".
std::string manifest_text(std::string_view stages, std::string_view extra_section);

// Creates a new directory in the system temporary directory and returns it.
std::filesystem::path scratch_project(std::source_location where = std::source_location::current());

// Writes `content` byte for byte to `relative` ("/"-separated) in `project`,
// creating missing directories and replacing any earlier file.
void write_file(const std::filesystem::path& project, std::string_view relative,
                std::string_view content,
                std::source_location where = std::source_location::current());

// Writes "vouchline.toml" from the template. Note the order: stages, then
// the extra section, though the section stands first in the file.
void write_manifest(const std::filesystem::path& project, std::string_view stages,
                    std::string_view extra_section,
                    std::source_location where = std::source_location::current());

}  // namespace placement
