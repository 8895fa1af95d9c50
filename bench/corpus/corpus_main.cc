// Writes a deterministic benchmark project with its ground truth.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "corpus.h"
#include "error_text.h"

int main(int argc, char** argv) {
  using vouchline::bench::parse_size;
  CLI::App app{"Writes a benchmark project (vouchline.toml, scan roots, truth.tsv) into --out"};
  vouchline::bench::CorpusOptions options;
  // Read as text so parse_size can accept suffixes like 100M or 1G; the default "0" sets no byte
  // target.
  std::string size = "0";
  std::string out;
  app.add_option("--out", out, "directory to create (must not exist or be empty)")->required();
  app.add_option("--seed", options.seed, "seed of every choice");
  app.add_option("--size", size, "bytes of source to write, e.g. 100M, 1G");
  app.add_option("--min-tags", options.min_tags, "keep adding files until this many tags exist");
  app.add_option("--requirements", options.requirements,
                 "requirements in the manifest (default: about one per 20 tags)");
  // Percentages are range-checked here; write_corpus still rejects a min-tags target when either
  // percent is 0.
  app.add_option("--tagged-percent", options.tagged_percent, "share of files carrying tags")
      ->check(CLI::Range(0, 100));
  app.add_option("--site-percent", options.site_percent,
                 "chance that a place able to hold a tag in a tagged file gets one")
      ->check(CLI::Range(0, 100));
  // 0 leaves the choice to write_corpus, which uses one thread per core.
  app.add_option("--threads", options.threads, "writer threads (default: one per core)");
  CLI11_PARSE(app, argc, argv);
  // A bad size exits 2, the same as a failed write.
  const auto bytes = parse_size(size);
  if (!bytes) {
    std::fprintf(stderr, "vouchline_corpus: --size: not a size: %s\n", size.c_str());
    return 2;
  }
  options.size = *bytes;
  // With both size and min-tags at 0, no files are written: only a manifest with no roots and an
  // empty truth.tsv.
  const auto stats = vouchline::bench::write_corpus(options, out);
  if (!stats) {
    std::fprintf(stderr, "vouchline_corpus: %s\n",
                 vouchline::bench::error_text(stats.error()).c_str());
    return 2;
  }
  const auto& s = stats.value();
  fmt::print("wrote {} files, {} bytes, {} tags, {} directories, {} requirements into {}\n",
             s.files, s.bytes, s.tags, s.directories, s.requirements, out);
  return 0;
}
