/*
 * Makes scratch project directories in the system temporary directory and writes files into them.
 * The `try_` routines return an `OsError` that names the step and path. The plain routines turn
 * that error into a test failure at the caller's source location. Directory names join the process
 * id with a count from `next_scratch_nanos`, which an atomic keeps strictly increasing across
 * threads, so concurrent callers get distinct directories. `manifest_text` builds the manifest
 * from a fixed template, and `write_manifest` writes it through `write_file`.
 */
#include "placement/scratch/scratch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "placement/harness/checks.h"
#include "placement/harness/render.h"

namespace placement {

namespace {

// The message comes from `strerror` for `code`, and the path is kept as text for the error report.
OsError os_error(int code, std::string_view operation, const std::filesystem::path& path) {
  return OsError{code, std::strerror(code), std::string(operation), path.string()};
}

std::optional<OsError> make_directories(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return os_error(ec.value(), "create directory", dir);
  // An existing plain file at the path is reported by some libraries as
  // success; it is no directory to write into.
  if (!std::filesystem::is_directory(dir, ec)) return os_error(ENOTDIR, "create directory", dir);
  return std::nullopt;
}

}  // namespace

std::string debug_value(const OsError& error) {
  // `strerrorname_np` gives the symbolic name such as ENOTDIR; when the code is 0 or the call
  // returns null, "none" is shown.
  const char* name = error.code != 0 ? strerrorname_np(error.code) : nullptr;
  return fmt::format("OsError {{ code: {}, kind: {}, message: {}, operation: {}, path: {} }}",
                     error.code, name != nullptr ? name : "none", debug_text(error.message),
                     debug_text(error.operation), debug_text(error.path));
}

std::string scratch_name(std::uint32_t pid, std::uint64_t nanos) {
  return fmt::format("vl-placement-{}-{}", pid, nanos);
}

std::variant<std::uint64_t, OsError> next_scratch_nanos() {
  // One counter is shared by every thread and call in the process.
  static std::atomic<std::uint64_t> last_handed_out{0};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    return OsError{0, "the wall clock reads earlier than the Unix epoch", "read clock", ""};
  }
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  // Compare-and-swap loop: take `now` if the clock has passed the last count, else `last + 1`. For
  // example, if two threads both read 1000 while `last` is 1000, one gets 1001; the other's
  // exchange fails, reloads `last` as 1001 and gets 1002. The weak form may also fail spuriously,
  // which the loop retries.
  std::uint64_t last = last_handed_out.load();
  std::uint64_t mine = 0;
  do {
    mine = now > last ? now : last + 1;
  } while (!last_handed_out.compare_exchange_weak(last, mine));
  return mine;
}

std::variant<std::filesystem::path, OsError> try_scratch_project() {
  auto nanos = next_scratch_nanos();
  if (auto* error = std::get_if<OsError>(&nanos)) return *error;
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return os_error(ec.value(), "find temporary directory", "");
  std::filesystem::path dir =
      temp / scratch_name(static_cast<std::uint32_t>(::getpid()), std::get<std::uint64_t>(nanos));
  // `create_directories` does not fail on an existing directory, so freshness depends on the count
  // never repeating.
  if (auto error = make_directories(dir)) return *error;
  return dir;
}

std::optional<OsError> try_write_file(const std::filesystem::path& project,
                                      std::string_view relative, std::string_view content) {
  const std::filesystem::path path = project / std::filesystem::path(relative);
  if (path.has_parent_path()) {
    if (auto error = make_directories(path.parent_path())) return error;
  }
  // O_TRUNC drops any longer earlier content, and O_CLOEXEC keeps the descriptor out of programs
  // started from other threads. The mode 0666 is further limited by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno, "create file", path);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    // A write cut short by a signal is retried, and partial writes are continued from `written`.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first, because `close` may overwrite it.
      const int code = errno;
      ::close(fd);
      return os_error(code, "write file", path);
    }
    written += static_cast<std::size_t>(n);
  }
  // A failing close is reported too, since the written data may not have been stored.
  if (::close(fd) != 0) return os_error(errno, "close file", path);
  return std::nullopt;
}

std::string manifest_text(std::string_view stages, std::string_view extra_section) {
  // `extra_section` is appended verbatim with no line feed added, so the caller supplies its own
  // final newline.
  std::string text = "[scan]\nroots = [\".\"]\ngit = \"off\"\n";
  text += extra_section;
  text += "[[requirements]]\nid = \"REQ-A-001\"\ntitle = \"Placement subject\"\nrequired_stages = ";
  text += stages;
  text += "\n";
  return text;
}

// `where` defaults at the caller, so a failure points at the test line rather than this file.
std::filesystem::path scratch_project(std::source_location where) {
  return take_ok(try_scratch_project(), {}, where);
}

void write_file(const std::filesystem::path& project, std::string_view relative,
                std::string_view content, std::source_location where) {
  if (auto error = try_write_file(project, relative, content)) {
    fail(std::string(kUnexpectedErrorText) + ": " + debug_value(*error), where);
  }
}

void write_manifest(const std::filesystem::path& project, std::string_view stages,
                    std::string_view extra_section, std::source_location where) {
  write_file(project, "vouchline.toml", manifest_text(stages, extra_section), where);
}

}  // namespace placement
