#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_text.h"
#include "vouchline/core/error.h"

namespace vouchline::bench {

struct CorpusOptions {
  std::uint64_t seed = 1;
  std::uint64_t size = 0;        // plan files until this many bytes...
  std::uint64_t min_tags = 0;    // ...then add files until this many tags are written
  std::size_t requirements = 0;  // 0: about one per 20 expected tags, at least 100
  unsigned tagged_percent = 15;  // share of files that carry tags
  unsigned site_percent = 35;    // chance that a place able to hold a tag gets one
  unsigned threads = 0;          // 0: one per core
};

// "100M" -> 104857600; digits with an optional K, M or G (powers of 1024).
std::optional<std::uint64_t> parse_size(std::string_view text);

// One planned file: where it goes, what it is, how big, how it is tagged.
struct PlannedFile {
  std::string path;  // project-relative, "/" separated
  FileKind kind = FileKind::rust;
  std::size_t target = 0;
  std::uint64_t seed = 0;
  TagPolicy policy;
};

// An endless, deterministic stream of planned files, directory by directory
// (10 to 100 files each, one to three levels below a root).
class Planner {
 public:
  Planner(const CorpusOptions& options, std::size_t requirements);
  PlannedFile next();

 private:
  void open_directory();

  const CorpusOptions& options_;
  std::size_t requirements_;
  Rng rng_;
  std::uint64_t directories_ = 0;
  std::uint64_t files_ = 0;
  std::string directory_;
  std::string_view root_;
  std::size_t left_in_directory_ = 0;
  std::size_t index_in_directory_ = 0;
};

// The requirement count `write_corpus` declares for `options`.
std::size_t requirement_count(const CorpusOptions& options);

// The manifest: `roots`, requirements 0..count-1 with their stages, and
// placement enforced.
std::string manifest_text(const std::vector<std::string>& roots, std::size_t count,
                          std::uint64_t seed);

// One truth line: "path\tline\tstage\tid\tverdict\n".
std::string truth_line(std::string_view path, const FileTag& tag);

struct CorpusStats {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t tags = 0;
  std::uint64_t directories = 0;
  std::size_t requirements = 0;
};

// Writes the tree, `vouchline.toml` and `truth.tsv` (beside the scan roots)
// into `out_dir`, which must not exist or be empty. The same options always
// give the same bytes, whatever the thread count.
Result<CorpusStats> write_corpus(const CorpusOptions& options, const std::string& out_dir);

}  // namespace vouchline::bench
