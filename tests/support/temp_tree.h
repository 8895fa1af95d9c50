#pragma once

#include <filesystem>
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

 private:
  std::filesystem::path root_;
};

}  // namespace test_support
