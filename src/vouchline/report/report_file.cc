#include "vouchline/report/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "vouchline/core/text.h"
#include "vouchline/files/file_io.h"

namespace vouchline {
std::optional<Error> write_file_whole(const std::string& path,
                                      const std::function<bool(const TextSink&)>& write) {
  constexpr std::string_view kWhat = "cannot write the report";
  if (path.empty()) return io_error(path, fmt::format("{}: an empty file name", kWhat));
  const std::filesystem::path target(path);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // A name of our own beside the target, so the rename stays on one file
  // system; O_EXCL never reuses a file someone else placed there. The mode
  // is the usual one for a new file, narrowed by the umask. It starts with
  // the target's name, cut short so that a long one (up to the system's 255
  // bytes) still leaves room for the rest.
  const std::string file_name = target.filename().string();
  const std::string_view name = utf8_prefix(file_name, 64);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = (dir / fmt::format(".{}.vouchline-{}-{}", name, ::getpid(), attempt)).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) {
      return io_error(path, kWhat, errno);
    }
  }
  int error = 0;
  const bool written = write([&](std::string_view piece) {
    if (error != 0) return false;
    error = write_fully(fd, piece);
    return error == 0;
  });
  if (written && error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (!written && error == 0) error = EIO;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return io_error(path, kWhat, error);
  }
  // The rename itself reaches the disk with the directory.
  if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return std::nullopt;
}

}  // namespace vouchline
