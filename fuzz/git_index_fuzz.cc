// The git index reader over any bytes: it refuses them or reads entries in
// order, each path inside what it was given, and the cached trees' lookup
// never reads past them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "vouchline/files/git_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto read = vouchline::parse_git_index(bytes);
  if (!read) return 0;
  std::string_view previous;
  for (const vouchline::GitIndexEntry& e : read->entries) {
    const std::string_view path = read->path(e);
    FUZZ_CHECK(!path.empty(), "{}", vouchline_fuzz::shown(bytes));
    FUZZ_CHECK(previous.empty() || previous <= path, "{}", vouchline_fuzz::shown(bytes));
    previous = path;
    // Every directory above an entry may be asked about.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      (void)vouchline::cached_tree_id(*read, path.substr(0, slash + 1));
    }
  }
  (void)vouchline::cached_tree_id(*read, "");
  return 0;
}
