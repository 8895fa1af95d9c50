#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

// A fresh directory under the system temporary directory, removed with its
// contents when the value goes out of scope.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes `content` byte for byte to `relative` (with "/" separators),
  // creating missing parent directories. Throws on failure.
  void write(std::string_view relative, std::string_view content) const;

  // The bytes of the file at `relative`; empty when it cannot be read.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace test_support

namespace test_support {

// Runs `body` in a child process with the privileges of the user "nobody" when
// this process is root (so file permissions bind), and as is otherwise.
// Returns the child's exit status, or -1 when it could not be run that way.
int run_unprivileged(const std::function<int()>& body);

// Makes the whole tree readable by everyone, so an unprivileged child can use it.
void open_to_all(const std::filesystem::path& root);

}  // namespace test_support
