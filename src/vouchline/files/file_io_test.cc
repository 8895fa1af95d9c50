#include "vouchline/files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace vouchline {
namespace {

TEST(ReadRegularFile, ReadsBytesExactlyAndRefusesWhatIsNotAFile) {
  test_support::TempTree tree;
  const std::string bytes("a\r\nb\0c\xff", 7);
  tree.write("f.rs", bytes);
  tree.write("dir/x", "");
  ASSERT_EQ(mkfifo((tree.root() / "pipe.rs").c_str(), 0644), 0);

  const FileContent file = read_regular_file((tree.root() / "f.rs").string());
  EXPECT_EQ(file.error, 0);
  EXPECT_EQ(file.text, bytes);

  struct Row {
    const char* path;
    int error;
    const char* reason;
  };
  const Row rows[] = {{"missing.rs", ENOENT, "No such file or directory"},
                      {"dir", EISDIR, "Is a directory"},
                      // A named pipe with no writer would block a plain read forever.
                      {"pipe.rs", EINVAL, "not a regular file"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const FileContent bad = read_regular_file((tree.root() / row.path).string());
    EXPECT_EQ(bad.error, row.error);
    EXPECT_EQ(bad.reason, row.reason);
    EXPECT_TRUE(bad.text.empty());
  }
}

// A file is held whole while it is scanned: one past the limit, or a sparse
// file of any apparent size, is refused before anything is allocated.
TEST(ReadRegularFile, RefusesAFileOverTheSizeLimit) {
  test_support::TempTree tree;
  tree.write("big.rs", "");
  tree.write("over.rs", "");
  std::filesystem::resize_file(tree.root() / "big.rs", std::uintmax_t{300} << 30);
  std::filesystem::resize_file(tree.root() / "over.rs", kMaxFileBytes + 1);
  const FileContent big = read_regular_file((tree.root() / "big.rs").string());
  EXPECT_EQ(big.error, EFBIG);
  EXPECT_EQ(big.reason,
            "too large: 322122547200 bytes, over the limit of 268435456 bytes (256 MiB)");
  EXPECT_EQ(read_regular_file((tree.root() / "over.rs").string()).error, EFBIG);
}

TEST(WriteFully, WritesEveryByteOrSaysWhyNot) {
  test_support::TempTree tree;
  const std::string path = (tree.root() / "out").string();
  // A megabyte, read back byte for byte.
  const std::string text(std::size_t{1} << 20, 'x');
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_fully(fd, text), 0);
  ::close(fd);
  EXPECT_EQ(read_regular_file(path).text, text);
  // A device that is always full gives its errno.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  EXPECT_EQ(write_fully(full, "x"), ENOSPC);
  ::close(full);
}

}  // namespace
}  // namespace vouchline
