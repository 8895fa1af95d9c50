// The exclude-pattern reader and matcher over any line and any path: the
// first byte splits the input into a pattern line and a path.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "vouchline/files/ignore_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vouchline_fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t cut = in.byte();
  const std::string_view rest = in.rest();
  const std::string_view line = rest.substr(0, std::min<std::size_t>(cut, rest.size()));
  const std::string_view path = rest.substr(line.size());
  auto read = vouchline::parse_ignore_pattern(line);
  if (!read.ok()) {
    FUZZ_CHECK(read.error().kind == "manifest_error", "{}", vouchline_fuzz::shown(line));
    FUZZ_CHECK(!read.error().message.empty(), "{}", vouchline_fuzz::shown(line));
    return 0;
  }
  if (!read.value()) return 0;
  const vouchline::IgnorePattern& pattern = *read.value();
  // What was read is a body that reads back as itself with no flags lost.
  FUZZ_CHECK(!pattern.glob.empty(), "{}", vouchline_fuzz::shown(line));
  FUZZ_CHECK(pattern.glob.front() != '/', "{}", vouchline_fuzz::shown(line));
  const bool as_dir = vouchline::is_excluded({pattern}, path, true);
  const bool as_file = vouchline::is_excluded({pattern}, path, false);
  // A directory-only pattern never matches a file; a pattern that matches a
  // file matches the directory of that name too.
  if (pattern.directory_only)
    FUZZ_CHECK(!as_file || pattern.negated, "{}", vouchline_fuzz::shown(line));
  if (as_file && !pattern.negated)
    FUZZ_CHECK(as_dir, "{} vs {}", vouchline_fuzz::shown(line), vouchline_fuzz::shown(path));
  // A literal pattern (no wildcard, no escape) matches itself.
  if (pattern.glob.find_first_of("*?[\\") == std::string::npos && !pattern.anchored) {
    FUZZ_CHECK(vouchline::glob_matches(pattern.glob, pattern.glob), "{}",
               vouchline_fuzz::shown(line));
  }
  return 0;
}
