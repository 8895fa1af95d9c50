#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vouchline {

// The largest file read, 256 MiB: a file is held whole while it is scanned,
// once per worker, so a larger one (a data dump, a sparse file of any
// apparent size) is refused as too large rather than exhausting memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// A file's whole content, or why it could not be read.
struct FileContent {
  std::string text;
  int error = 0;       // errno of the failed call; 0 on success
  std::string reason;  // the system's message, or "not a regular file"; empty on success
};

// Reads a regular file whole. Anything else (a FIFO, a device, a directory)
// is refused without blocking, so a stray named pipe cannot hang a run; a
// file larger than kMaxFileBytes is refused with EFBIG.
FileContent read_regular_file(const std::string& path);

// Why a read failed; error 0 on success.
struct ReadStatus {
  int error = 0;
  std::string reason;
};

// Storage reused from one file to the next, so reading many files allocates
// only when a file is larger than any before it.
class ReadBuffer {
 public:
  std::string_view text() const { return {data_.get(), size_}; }

 private:
  friend ReadStatus read_file_at(int, const char*, bool, ReadBuffer&);
  friend ReadStatus read_open_file(int, std::size_t, ReadBuffer&);
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Reads the regular file `name` (relative to the directory `dir_fd`, or
// AT_FDCWD) into `buffer`, with the same refusals as read_regular_file.
// Without `follow`, a symbolic link in its place is refused too.
ReadStatus read_file_at(int dir_fd, const char* name, bool follow, ReadBuffer& buffer);

// Reads the regular file open as `fd`, `size` bytes long when its size was
// taken (a guess: a file that grew or shrank since is read to its end), into
// `buffer`; refused with EFBIG past kMaxFileBytes. The caller has made sure
// it is a regular file, and keeps and closes `fd`.
ReadStatus read_open_file(int fd, std::size_t size, ReadBuffer& buffer);

// Writes all of `text` to the descriptor `fd`, going on after a partial
// write or an interrupted one; 0, or the errno of the write that failed.
int write_fully(int fd, std::string_view text);

}  // namespace vouchline
