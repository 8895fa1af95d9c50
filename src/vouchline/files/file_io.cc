#include "vouchline/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vouchline {
namespace {

ReadStatus too_large(std::size_t size) {
  return ReadStatus{EFBIG, fmt::format("too large: {} bytes, over the limit of {} bytes (256 MiB)",
                                       size, kMaxFileBytes)};
}

ReadStatus failed(int error, std::string reason = {}) {
  return ReadStatus{error, reason.empty() ? std::strerror(error) : std::move(reason)};
}

// Closes a descriptor when the read is over, whichever way it ends.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ReadStatus read_file_at(int dir_fd, const char* name, bool follow, ReadBuffer& buffer) {
  buffer.size_ = 0;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  const Fd file(::openat(dir_fd, name, flags));
  if (file.fd < 0)
    return errno == ELOOP && !follow ? failed(ELOOP, "not a regular file") : failed(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) {
    return S_ISDIR(st.st_mode) ? failed(EISDIR) : failed(EINVAL, "not a regular file");
  }
  return read_open_file(file.fd, static_cast<std::size_t>(st.st_size), buffer);
}

ReadStatus read_open_file(int fd, std::size_t size, ReadBuffer& buffer) {
  buffer.size_ = 0;
  if (size > kMaxFileBytes) return too_large(size);
  // Room for the whole file and one byte more, so one short read shows the
  // end unless the file grew since its size was taken.
  std::size_t want = size + 1;
  for (;;) {
    if (want > kMaxFileBytes + 1) {
      buffer.size_ = 0;
      return too_large(want - 1);
    }
    if (buffer.capacity_ < want) {
      const std::size_t capacity =
          std::min(std::max(want, buffer.capacity_ * 2), kMaxFileBytes + 1);
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      // A fresh buffer has no storage yet; memcpy from null is undefined even for 0 bytes.
      if (buffer.size_ != 0) std::memcpy(data.get(), buffer.data_.get(), buffer.size_);
      buffer.data_ = std::move(data);
      buffer.capacity_ = capacity;
    }
    const std::size_t asked = buffer.capacity_ - buffer.size_;
    const ssize_t got = ::read(fd, buffer.data_.get() + buffer.size_, asked);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      buffer.size_ = 0;
      return failed(err);
    }
    buffer.size_ += static_cast<std::size_t>(got);
    // A regular file reads short only at its end: no read needs to confirm it.
    if (static_cast<std::size_t>(got) < asked) return {};
    if (buffer.size_ == buffer.capacity_) want = buffer.capacity_ + 1;
  }
}

FileContent read_regular_file(const std::string& path) {
  ReadBuffer buffer;
  ReadStatus status = read_file_at(AT_FDCWD, path.c_str(), true, buffer);
  FileContent out;
  out.error = status.error;
  out.reason = std::move(status.reason);
  if (status.error == 0) out.text = std::string(buffer.text());
  return out;
}

int write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace vouchline
