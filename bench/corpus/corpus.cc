/*
 * Builds a deterministic synthetic project for benchmarks. Planner draws directories and files
 * from one seeded Rng and gives each file its own seed; generate writes a batch on worker threads,
 * each file made from its own seed into its plan slot, so bytes and tag lists never depend on
 * scheduling. write_corpus alternates planning and generating, first until the byte target and
 * then until the tag target, appending truth lines in plan order, and ends by writing
 * vouchline.toml, whose stages come from a separate Rng, and truth.tsv.
 */
#include "corpus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

namespace vouchline::bench {

std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [rest, ec] = std::from_chars(text.data(), end, value);
  // No leading digits, as in "" or "K", fails; so does a number too big for 64 bits.
  if (ec != std::errc() || rest == text.data()) return std::nullopt;
  unsigned shift = 0;
  if (rest != end) {
    // At most one suffix letter: "10KB" or "1 M" is refused.
    if (rest + 1 != end) return std::nullopt;
    switch (*rest) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  }
  // The value must survive the shift: with G, anything above 2^34 - 1 would lose high bits and is
  // refused.
  if (shift > 0 && value > (~std::uint64_t{0} >> shift)) return std::nullopt;
  return value << shift;
}

namespace {

constexpr std::array<std::string_view, 24> kDirWords = {
    "core",   "net",   "storage", "auth",   "ui",     "api",   "sync",   "logging",
    "engine", "codec", "runtime", "server", "client", "proto", "cache",  "index",
    "query",  "plan",  "exec",    "io",     "fs",     "util",  "config", "metrics"};

struct Area {
  std::string_view root;
  unsigned weight;
  std::array<unsigned, 5> kind_weights;  // rust, markdown, python, toml, c
};

constexpr std::array<Area, 5> kAreas = {{
    {"src", 72, {88, 5, 3, 4, 0}},
    {"docs", 14, {0, 95, 5, 0, 0}},
    {"native", 6, {0, 10, 0, 0, 90}},
    {"scripts", 5, {0, 10, 80, 10, 0}},
    {"config", 3, {0, 15, 0, 85, 0}},
}};

// Rolls below the total and subtracts weights until the roll fits. With the area weights
// 72,14,6,5,3 a roll of 80 passes src (80 - 72 = 8) and lands in docs; zero weights are never
// chosen.
template <std::size_t N>
std::size_t weighted(Rng& rng, const std::array<unsigned, N>& weights) {
  unsigned total = 0;
  for (unsigned w : weights) total += w;
  std::uint64_t roll = rng.below(total);
  for (std::size_t i = 0; i < N; ++i) {
    if (roll < weights[i]) return i;
    roll -= weights[i];
  }
  return N - 1;
}

// Most files a few KB, some tiny, a few near 100 KB (log-normal).
std::size_t file_size(Rng& rng) {
  // Twelve uniform draws in [0,1) minus 6 approximate a standard normal; exp makes it log-normal
  // around 3500 bytes, e.g. 0 gives 3500 and 2 about 25900, then clamped to 300..100000.
  double normal = -6.0;
  for (int i = 0; i < 12; ++i) normal += static_cast<double>(rng.below(1U << 20U)) / (1U << 20U);
  const double bytes = 3500.0 * std::exp(normal);
  return static_cast<std::size_t>(std::clamp(bytes, 300.0, 100000.0));
}

std::string_view extension(FileKind kind, Rng& rng) {
  switch (kind) {
    case FileKind::rust:
      return "rs";
    case FileKind::markdown:
      return "md";
    case FileKind::python:
      return "py";
    case FileKind::toml:
      return "toml";
    case FileKind::c:
      // C files split about 30 to 70 between headers and sources; this extra draw from the
      // planner's stream happens only for C.
      return rng.percent(30) ? "h" : "c";
  }
  return "txt";
}

constexpr std::array<std::string_view, 4> kStages = {"doc", "impl", "unit", "int"};

Error io_error(std::string where, std::string_view what, int err) {
  return Error{"io_error", std::move(where), fmt::format("{}: {}", what, std::strerror(err))};
}

// Retries on EINTR and short writes; errno is saved before close can change it, and a failing
// close is reported too.
Result<bool> write_file(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return io_error(path, "cannot create", errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return io_error(path, "cannot write", err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return io_error(path, "cannot close", errno);
  return true;
}

struct Generated {
  std::uint64_t bytes = 0;
  std::vector<FileTag> tags;
};

// Generates and writes `files` on `threads` workers; results in plan order.
Result<std::vector<Generated>> generate(const std::vector<PlannedFile>& files,
                                        const std::string& out_dir, unsigned threads) {
  // Each parent directory is created once, before any worker starts, so workers only create files.
  std::set<std::string> made;
  for (const PlannedFile& f : files) {
    std::string parent = f.path.substr(0, f.path.rfind('/'));
    if (!made.insert(parent).second) continue;
    const std::string full = fmt::format("{}/{}", out_dir, parent);
    std::error_code ec;
    std::filesystem::create_directories(full, ec);
    if (ec) return io_error(full, "cannot create directory", ec.value());
  }
  std::vector<Generated> results(files.size());
  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::optional<Error> failure;
  auto work = [&] {
    // The atomic counter hands out plan indexes; a worker stops past the end or on its own
    // failure, while the others go on.
    for (std::size_t i = next++; i < files.size(); i = next++) {
      const PlannedFile& f = files[i];
      // A file's text depends only on its plan entry and seed, not on which thread writes it.
      Rng rng(f.seed);
      FileText text = make_file(f.kind, f.target, rng, f.policy);
      Result<bool> written = write_file(out_dir + "/" + f.path, text.text);
      if (!written) {
        const std::lock_guard<std::mutex> lock(failure_lock);
        if (!failure) failure = written.error();
        return;
      }
      // Stored by plan index, so results keep plan order.
      results[i] = Generated{text.text.size(), std::move(text.tags)};
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  if (failure) return *failure;
  return results;
}

bool empty_or_missing(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return true;
  return std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec);
}

// Tags per byte a default corpus carries, measured on generated trees; sizes
// the default manifest.
constexpr double kTagsPerByte = 1.0 / 5300.0;

}  // namespace

// The planner's own stream takes index 0; file seeds use 1 upward through ++files_.
Planner::Planner(const CorpusOptions& options, std::size_t requirements)
    : options_(options), requirements_(requirements), rng_(mix_seed(options.seed, 0)) {}

void Planner::open_directory() {
  // d counts directories from 0 and ends each directory's own name, so no two directories share a
  // path.
  const std::uint64_t d = directories_++;
  std::array<unsigned, kAreas.size()> weights{};
  for (std::size_t i = 0; i < kAreas.size(); ++i) weights[i] = kAreas[i].weight;
  const Area& area = kAreas[weighted(rng_, weights)];
  root_ = area.root;
  // Siblings share parents: directories d/64 and d/8 name the upper levels.
  directory_ = std::string(area.root);
  // Depth 1..3 is drawn per directory, but upper levels use no randomness: directories 0..7 share
  // d/8 and 0..63 share d/64, so d = 70 at depth 3 lands in <root>/net_1/engine_8/<word>_70.
  const std::uint64_t depth = 1 + rng_.below(3);
  if (depth >= 3)
    directory_ += fmt::format("/{}_{}", kDirWords[(d / 64) % kDirWords.size()], d / 64);
  if (depth >= 2) directory_ += fmt::format("/{}_{}", kDirWords[(d / 8) % kDirWords.size()], d / 8);
  directory_ += fmt::format("/{}_{}", kDirWords[rng_.below(kDirWords.size())], d);
  // 10 plus draws in 0..40 and 0..50: 10 to 100 files, most near the middle.
  left_in_directory_ = 10 + rng_.below(41) + rng_.below(51);
  index_in_directory_ = 0;
}

PlannedFile Planner::next() {
  if (left_in_directory_ == 0) open_directory();
  --left_in_directory_;
  // Only the root name is kept, so the area is found again by matching it.
  const Area* area = &kAreas[0];
  for (const Area& a : kAreas) {
    if (a.root == root_) area = &a;
  }
  PlannedFile f;
  f.kind = static_cast<FileKind>(weighted(rng_, area->kind_weights));
  f.path = fmt::format("{}/{}_{}.{}", directory_, kDirWords[rng_.below(kDirWords.size())],
                       index_in_directory_++, extension(f.kind, rng_));
  f.target = file_size(rng_);
  // Every choice here draws from rng_ in a fixed order; adding or reordering a draw changes every
  // later file for the same seed.
  f.seed = mix_seed(options_.seed, ++files_);
  f.policy.requirements = requirements_;
  if (rng_.percent(options_.tagged_percent)) {
    // A tenth of the tagged files are dense with tags.
    f.policy.site_percent = rng_.percent(10) ? 90 : options_.site_percent;
  }
  return f;
}

std::size_t requirement_count(const CorpusOptions& options) {
  // Expected tags are the larger of size times kTagsPerByte and min_tags, one requirement per 20,
  // at least 100: 100M gives about 19784 tags and 989 requirements.
  if (options.requirements > 0) return options.requirements;
  const double expected = std::max(static_cast<double>(options.size) * kTagsPerByte,
                                   static_cast<double>(options.min_tags));
  return std::max<std::size_t>(100, static_cast<std::size_t>(expected / 20));
}

std::string manifest_text(const std::vector<std::string>& roots, std::size_t count,
                          std::uint64_t seed) {
  std::string out = "# Generated benchmark project.\n[scan]\nroots = [";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    fmt::format_to(std::back_inserter(out), "{}\"{}\"", i == 0 ? "" : ", ", roots[i]);
  }
  out += "]\ngit = \"off\"\n";
  // Its own Rng, so the manifest does not depend on how many draws the planner made.
  Rng rng(mix_seed(seed, 0x5eed));
  for (std::size_t r = 0; r < count; ++r) {
    fmt::format_to(std::back_inserter(out), "\n[[requirements]]\nid = \"{}\"\ntitle = \"{} {}\"\n",
                   requirement_id(r), kDirWords[rng.below(kDirWords.size())], r);
    out += "required_stages = [";
    // 60% of requirements need all four stages; otherwise each stage other than impl is dropped
    // with 50% chance.
    const bool all = rng.percent(60);
    bool first = true;
    for (std::size_t s = 0; s < kStages.size(); ++s) {
      // At least "impl" is required, so no requirement is empty.
      if (!all && s != 1 && rng.percent(50)) continue;
      fmt::format_to(std::back_inserter(out), "{}\"{}\"", first ? "" : ", ", kStages[s]);
      first = false;
    }
    out += "]\n";
  }
  out += "\n[placement]\nenforce = \"on\"\nmodule_banner = \"reject\"\n";
  return out;
}

std::string truth_line(std::string_view path, const FileTag& tag) {
  return fmt::format("{}\t{}\t{}\t{}\t{}\n", path, tag.line, tag.stage, tag.id,
                     verdict_name(tag.verdict));
}

Result<CorpusStats> write_corpus(const CorpusOptions& options, const std::string& out_dir) {
  // Refusing a non-empty directory keeps older files out of the tree and the truth.
  if (!empty_or_missing(out_dir)) {
    return Error{"usage_error", out_dir, "the output directory exists and is not empty"};
  }
  // The loop below ends only once stats.tags reaches min_tags, so these settings are refused
  // before anything is written.
  if (options.min_tags > 0 && (options.tagged_percent == 0 || options.site_percent == 0)) {
    return Error{"usage_error", "", "a tag count cannot be reached when no file carries tags"};
  }
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return io_error(out_dir, "cannot create directory", ec.value());
  const unsigned threads =
      options.threads > 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());

  CorpusStats stats;
  stats.requirements = requirement_count(options);
  Planner planner(options, stats.requirements);
  std::set<std::string> roots;
  std::set<std::string> directories;
  std::string truth;
  std::vector<PlannedFile> batch;
  // Files come out a little larger than planned, so each round plans most of
  // what is still missing; a few rounds land just above the size.
  const auto plan_rest = [&] {
    // Called only while bytes are below size, so the subtraction cannot wrap. Example: size 100M
    // with nothing written plans 91750400 bytes, 7/8 of 104857600; the do-while adds at least one
    // file even when wanted is 0.
    const std::uint64_t wanted = (options.size - stats.bytes) * 7 / 8;
    std::uint64_t planned = 0;
    do {
      batch.push_back(planner.next());
      planned += batch.back().target;
    } while (planned < wanted);
  };
  // With size 0 no round is planned and only min_tags drives the loop.
  if (options.size > 0) plan_rest();
  for (;;) {
    if (!batch.empty()) {
      Result<std::vector<Generated>> done = generate(batch, out_dir, threads);
      if (!done) return done.error();
      for (std::size_t i = 0; i < batch.size(); ++i) {
        const PlannedFile& f = batch[i];
        const Generated& g = done.value()[i];
        roots.insert(f.path.substr(0, f.path.find('/')));
        directories.insert(f.path.substr(0, f.path.rfind('/')));
        ++stats.files;
        stats.bytes += g.bytes;
        stats.tags += g.tags.size();
        // Appended in plan order, so truth.tsv is the same for any thread count.
        for (const FileTag& tag : g.tags) truth += truth_line(f.path, tag);
      }
      batch.clear();
    }
    if (stats.bytes < options.size) {
      plan_rest();
      continue;
    }
    if (stats.tags >= options.min_tags) break;
    // Enough further files to reach the tag count at the rate seen so far;
    // with no rate yet, a probe that doubles the tree.
    std::size_t more = std::max<std::size_t>(64, stats.files);
    // Example: 900 tags in 1000 files with min_tags 1000 gives 100 / 0.9 * 1.05 + 16, so 132 more
    // files.
    if (stats.tags > 0) {
      const double per_file = static_cast<double>(stats.tags) / static_cast<double>(stats.files);
      more = static_cast<std::size_t>(
          static_cast<double>(options.min_tags - stats.tags) / per_file * 1.05 + 16);
    }
    // These files are planned by count, not size, so the byte total can pass size.
    for (std::size_t i = 0; i < more; ++i) batch.push_back(planner.next());
  }
  stats.directories = directories.size();
  const std::vector<std::string> root_list(roots.begin(), roots.end());
  // Written last, because the roots are known only after every file is placed.
  if (Result<bool> m = write_file(out_dir + "/vouchline.toml",
                                  manifest_text(root_list, stats.requirements, options.seed));
      !m) {
    return m.error();
  }
  // truth.tsv sits at the top of out_dir, outside every listed root.
  if (Result<bool> t = write_file(out_dir + "/truth.tsv", truth); !t) return t.error();
  return stats;
}

}  // namespace vouchline::bench
