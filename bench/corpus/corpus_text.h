#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vouchline::bench {

// What the checker should say about one real tag.
enum class Verdict { in_place, misplaced, unjudged, unknown_requirement };

std::string_view verdict_name(Verdict verdict);

// Parses a verdict name; false when `name` is none of them.
bool parse_verdict(std::string_view name, Verdict& out);

// Small, fast and the same on every platform (splitmix64), so a seed always
// yields the same tree.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, n); n > 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // True with probability percent/100.
  bool percent(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// Mixes two numbers into a well-spread seed.
std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b);

enum class FileKind { rust, markdown, python, toml, c };

// How a file carries tags: `site_percent` is the chance that a place able to
// carry a tag gets one (0 for an untagged file).
struct TagPolicy {
  std::size_t requirements = 1;
  unsigned site_percent = 0;
};

struct FileTag {
  std::size_t line = 0;
  std::string stage;
  std::string id;
  Verdict verdict = Verdict::in_place;
};

// One generated file: its text and every real tag in it, by line.
struct FileText {
  std::string text;
  std::vector<FileTag> tags;
};

// Writes a file of `kind` of about `target_bytes` (never much less, at most a
// few hundred bytes more), drawing every choice from `rng`.
FileText make_file(FileKind kind, std::size_t target_bytes, Rng& rng, const TagPolicy& policy);

// The id of the requirement at `index` in the manifest.
std::string requirement_id(std::size_t index);

}  // namespace vouchline::bench
