#include "vouchline/files/git_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <git2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "vouchline/core/error_log.h"
#include "vouchline/files/beneath.h"
#include "vouchline/files/file_io.h"
#include "vouchline/files/git_index.h"
#include "vouchline/files/ignore_pattern.h"
#include "vouchline/files/worker_pool.h"

namespace vouchline {
namespace {

namespace fs = std::filesystem;

// libgit2's objects, freed when they go out of scope.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Repo = std::unique_ptr<git_repository, Freer<git_repository, git_repository_free>>;
using Index = std::unique_ptr<git_index, Freer<git_index, git_index_free>>;
using StatusList = std::unique_ptr<git_status_list, Freer<git_status_list, git_status_list_free>>;
using Object = std::unique_ptr<git_object, Freer<git_object, git_object_free>>;
using Tree = std::unique_ptr<git_tree, Freer<git_tree, git_tree_free>>;
using Diff = std::unique_ptr<git_diff, Freer<git_diff, git_diff_free>>;
using TreeEntry = std::unique_ptr<git_tree_entry, Freer<git_tree_entry, git_tree_entry_free>>;
using Blob = std::unique_ptr<git_blob, Freer<git_blob, git_blob_free>>;
using Config = std::unique_ptr<git_config, Freer<git_config, git_config_free>>;

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

std::string last_git_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? std::string(e->message) : "unknown failure";
}

// The repository whose work tree holds the project, and the project root's
// path from the work tree's top ("" or "sub/dir/").
struct OpenRepo {
  Repo repo;
  std::string prefix;
};

Result<OpenRepo> open_repo(const fs::path& project_root, std::string_view kind) {
  init_once();
  std::error_code ec;
  const fs::path real = fs::canonical(project_root, ec);
  if (ec) return Error{std::string(kind), "", "cannot resolve the project root: " + ec.message()};
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, real.c_str(), 0, nullptr) != 0) {
    return Error{
        std::string(kind), "",
        fmt::format("{} is not inside a git work tree ({})", real.string(), last_git_error())};
  }
  Repo repo(raw);
  const char* workdir = git_repository_workdir(repo.get());
  if (workdir == nullptr) {
    return Error{
        std::string(kind), "",
        fmt::format("{} is inside a bare repository, which has no work tree", real.string())};
  }
  // git itself refuses a repository whose HEAD it cannot read; so does the checker.
  git_reference* head = nullptr;
  const int head_status = git_repository_head(&head, repo.get());
  git_reference_free(head);
  if (head_status != 0 && head_status != GIT_EUNBORNBRANCH) {
    return Error{std::string(kind), "",
                 fmt::format("the HEAD of the repository at {} cannot be read ({})", workdir,
                             last_git_error())};
  }
  const fs::path top = fs::canonical(workdir, ec);
  if (ec) return Error{std::string(kind), "", "cannot resolve the work tree: " + ec.message()};
  std::string prefix;
  if (real != top) {
    const fs::path rel = real.lexically_relative(top);
    if (rel.empty() || *rel.begin() == "..") {
      return Error{std::string(kind), "",
                   fmt::format("{} lies outside the work tree {}", real.string(), top.string())};
    }
    prefix = rel.generic_string() + "/";
  }
  return OpenRepo{std::move(repo), std::move(prefix)};
}

// `path` (from the work tree's top) made project-relative, or nothing when it
// lies outside the project.
std::optional<std::string_view> below(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  return path.substr(prefix.size());
}

// The patterns of an ignore file's text. A line that can match nothing is
// passed over, as git passes it over; so is a line end's carriage return.
std::vector<IgnorePattern> ignore_file_patterns(std::string_view text) {
  std::vector<IgnorePattern> out;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto parsed = parse_ignore_pattern(line);
    if (parsed.ok() && parsed.value().has_value()) out.push_back(std::move(*parsed.value()));
  }
  return out;
}

// The patterns of the ignore file `name` in the directory `dir_fd`; none when
// there is no such regular file or it cannot be read (a link is not followed).
std::vector<IgnorePattern> read_ignore_file(int dir_fd, const char* name, ReadBuffer& buffer) {
  if (read_file_at(dir_fd, name, false, buffer).error != 0) return {};
  return ignore_file_patterns(buffer.text());
}

// The ignore rules in force at one place of the work tree, git's order: the
// .gitignore files from the deepest directory up, then the repository's
// info/exclude, then core.excludesFile. Paths are from the work tree's top.
class IgnoreRules {
 public:
  IgnoreRules(std::vector<IgnorePattern> info_exclude, std::vector<IgnorePattern> excludes_file)
      : info_exclude_(std::move(info_exclude)), excludes_file_(std::move(excludes_file)) {}

  // Takes the .gitignore of the directory `base` ("" or ending in "/") into
  // force, until the matching leave().
  void enter(std::string base, std::vector<IgnorePattern> patterns) {
    levels_.push_back(Level{std::move(base), std::move(patterns)});
  }
  void leave() { levels_.pop_back(); }

  bool ignored(std::string_view path, bool is_dir) const {
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
      if (it->patterns.empty() || !path.starts_with(it->base)) continue;
      if (auto m = ignore_match(it->patterns, path.substr(it->base.size()), is_dir)) return *m;
    }
    if (auto m = ignore_match(info_exclude_, path, is_dir)) return *m;
    return ignore_match(excludes_file_, path, is_dir).value_or(false);
  }

 private:
  struct Level {
    std::string base;
    std::vector<IgnorePattern> patterns;
  };
  std::vector<Level> levels_;
  std::vector<IgnorePattern> info_exclude_;
  std::vector<IgnorePattern> excludes_file_;
};

// core.excludesFile, or git's default for it when it is not set.
std::vector<IgnorePattern> excludes_file_patterns(git_repository* repo, ReadBuffer& buffer) {
  std::string path;
  git_config* raw_config = nullptr;
  if (git_repository_config_snapshot(&raw_config, repo) == 0) {
    const Config config(raw_config);
    git_buf value = GIT_BUF_INIT;
    if (git_config_get_path(&value, config.get(), "core.excludesFile") == 0) {
      path.assign(value.ptr, value.size);
    }
    git_buf_dispose(&value);
  }
  git_error_clear();
  if (path.empty()) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
      path = std::string(xdg) + "/git/ignore";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      path = std::string(home) + "/.config/git/ignore";
    } else {
      return {};
    }
  }
  if (read_file_at(AT_FDCWD, path.c_str(), true, buffer).error != 0) return {};
  return ignore_file_patterns(buffer.text());
}

// Memory from mmap, unmapped when it goes out of scope.
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
  Mapping() = default;
  Mapping(void* a, std::size_t n) : at(a), size(n) {}
  Mapping(Mapping&& other) noexcept : at(std::exchange(other.at, MAP_FAILED)), size(other.size) {}
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (at != MAP_FAILED) munmap(at, size);
  }
};

// The index as its file stands, with the file's facts (its modification
// time tells which entries may be racy). Read by parse_git_index when it can,
// which costs a small part of what libgit2's reader does (no checksum, no
// allocation per entry); else by libgit2. Read only, never refreshed.
struct LoadedIndex {
  Mapping bytes;  // the index file's bytes, which `index` views
  GitIndex index;
  struct stat facts {};
  bool has_file = true;  // false: there is no index file (nothing staged yet)
};

// Read into memory whose pages are all made at once: on fresh memory every
// page would otherwise fault on its own as the read fills it. Read, not
// mapped: a mapped file cut short by another program would kill the run.
std::optional<LoadedIndex> read_index_file(git_repository* repo) {
  const std::string path = std::string(git_repository_path(repo)) + "index";
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  struct stat facts {};
  if (fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size <= 0 ||
      static_cast<std::uint64_t>(facts.st_size) > kMaxFileBytes) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(facts.st_size);
  Mapping bytes(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0),
                size);
  if (bytes.at == MAP_FAILED) return std::nullopt;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd.get(), static_cast<char*>(bytes.at) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // cut short since: what was read is parsed, and refused if broken
    got += static_cast<std::size_t>(n);
  }
  auto parsed = parse_git_index(std::string_view(static_cast<const char*>(bytes.at), got));
  if (!parsed) return std::nullopt;
  return LoadedIndex{std::move(bytes), std::move(*parsed), facts, true};
}

// libgit2's reading of the index, with its file's facts.
LoadedIndex from_libgit2(git_index* index) {
  LoadedIndex loaded;
  const char* path = git_index_path(index);
  loaded.has_file = path != nullptr && stat(path, &loaded.facts) == 0;
  GitIndex& out = loaded.index;
  const std::size_t count = git_index_entrycount(index);
  out.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (entry == nullptr) continue;
    GitIndexEntry e;
    e.path_offset = static_cast<std::uint32_t>(out.built.size());
    out.built.append(entry->path);
    e.path_size = static_cast<std::uint32_t>(out.built.size() - e.path_offset);
    e.mode = entry->mode;
    e.file_size = entry->file_size;
    e.mtime_seconds = entry->mtime.seconds;
    e.mtime_nanoseconds = entry->mtime.nanoseconds;
    e.flags = entry->flags;
    e.flags_extended = entry->flags_extended;
    std::memcpy(e.id.data(), entry->id.id, e.id.size());
    out.entries.push_back(e);
  }
  return loaded;
}

// The index, by parse_git_index or else by libgit2, whose error is kept.
Result<LoadedIndex> load_index(git_repository* repo) {
  if (auto own = read_index_file(repo)) return *std::move(own);
  git_index* raw_index = nullptr;
  if (git_repository_index(&raw_index, repo) != 0) {
    return Error{"git_error", "", "cannot read the index: " + last_git_error()};
  }
  const Index index(raw_index);
  return from_libgit2(index.get());
}

}  // namespace

struct GitIndexRead {
  LoadedIndex loaded;
};

namespace {

// Lists the untracked files below one directory of the work tree.
class UntrackedWalk {
 public:
  UntrackedWalk(IgnoreRules& rules, const std::vector<std::string_view>& tracked,
                const std::vector<std::string_view>& gitlinks, std::size_t prefix_size,
                std::vector<std::string>& out)
      : rules_(rules),
        tracked_(tracked),
        gitlinks_(gitlinks),
        prefix_size_(prefix_size),
        out_(out) {}

  // Walks the directory open as `fd` (taken over), whose path from the top
  // is `base` ("" or ending in "/"). Its own .gitignore is read here. Below
  // the first directory, one holding a ".git" is a repository of its own,
  // which git lists as one entry and never enters: nothing of it is listed.
  std::optional<Error> walk(UniqueFd fd, const std::string& base, bool first = true) {
    const int dir_fd = fd.get();
    DIR* raw = fdopendir(fd.release());
    if (raw == nullptr) {
      const int err = errno;
      ::close(dir_fd);
      return failure(base, err);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(raw, closedir);
    struct Entry {
      std::string name;
      unsigned char type = DT_UNKNOWN;
    };
    std::vector<Entry> entries;
    bool repository = false;
    bool ignore_file = false;
    errno = 0;
    while (const dirent* entry = readdir(raw)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (name == ".git") {
        repository = true;
        continue;
      }
      ignore_file = ignore_file || name == ".gitignore";
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
      }
      entries.push_back(Entry{std::string(name), type});
      errno = 0;
    }
    if (const int err = errno; err != 0) return failure(base, err);
    if (repository && !first) return std::nullopt;
    rules_.enter(base, ignore_file ? read_ignore_file(dir_fd, ".gitignore", buffer_)
                                   : std::vector<IgnorePattern>{});
    std::vector<std::string> subdirectories;
    for (const Entry& entry : entries) {
      std::string path = base + entry.name;
      if (entry.type == DT_DIR) {
        if (!std::binary_search(gitlinks_.begin(), gitlinks_.end(), below_root(path)) &&
            !rules_.ignored(path, true)) {
          subdirectories.push_back(entry.name);
        }
      } else if (entry.type == DT_REG || entry.type == DT_LNK) {
        if (!std::binary_search(tracked_.begin(), tracked_.end(), below_root(path)) &&
            !rules_.ignored(path, false)) {
          out_.push_back(path.substr(prefix_size_));
        }
      }
    }
    std::optional<Error> error;
    for (const std::string& name : subdirectories) {
      UniqueFd child(openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.get() < 0) {
        error = failure(base + name + "/", errno);
        break;
      }
      error = walk(std::move(child), base + name + "/", false);
      if (error) break;
    }
    rules_.leave();
    return error;
  }

 private:
  // A path from the top, below the project root, as the project sees it.
  std::string_view below_root(std::string_view path) const { return path.substr(prefix_size_); }

  static Error failure(std::string_view dir, int err) {
    return Error{"git_error", "",
                 fmt::format("cannot list untracked files: cannot read the directory {} ({})",
                             dir.empty() ? std::string_view(".") : dir, std::strerror(err))};
  }

  IgnoreRules& rules_;
  const std::vector<std::string_view>& tracked_;   // project-relative, sorted
  const std::vector<std::string_view>& gitlinks_;  // project-relative, sorted
  std::size_t prefix_size_;
  std::vector<std::string>& out_;
  ReadBuffer buffer_;
};

}  // namespace

Result<GitIndexFiles> git_index_files(const fs::path& project_root) {
  auto opened = open_repo(project_root, "git_error");
  if (!opened) return opened.error();
  git_repository* repo = opened.value().repo.get();
  GitIndexFiles out;
  out.prefix = opened.value().prefix;
  out.work_tree = git_repository_workdir(repo);

  auto index = load_index(repo);
  if (!index) return index.error();
  out.index = std::make_shared<const GitIndexRead>(GitIndexRead{std::move(index).value()});
  const GitIndex& entries = out.index->loaded.index;
  out.tracked.reserve(entries.entries.size());
  for (const GitIndexEntry& entry : entries.entries) {
    const auto rel = below(entries.path(entry), out.prefix);
    if (!rel) continue;
    std::vector<std::string_view>& list =
        entry.mode == kGitModeSubmodule ? out.submodules : out.tracked;
    // The stages of a conflict are one file; the entries come in path order.
    if (list.empty() || list.back() != *rel) list.push_back(*rel);
  }
  // libgit2 keeps a case-insensitive repository's index in that order.
  for (std::vector<std::string_view>* list : {&out.tracked, &out.submodules}) {
    if (!std::is_sorted(list->begin(), list->end())) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
  }

  ReadBuffer buffer;
  const std::string common = git_repository_commondir(repo);
  out.info_exclude = read_ignore_file(
      AT_FDCWD, (common + (common.ends_with('/') ? "" : "/") + "info/exclude").c_str(), buffer);
  out.excludes_file = excludes_file_patterns(repo, buffer);
  return out;
}

Result<std::vector<std::string>> git_untracked_files(const GitIndexFiles& index) {
  ReadBuffer buffer;
  IgnoreRules rules(index.info_exclude, index.excludes_file);
  UniqueFd dir(open(index.work_tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return Error{"git_error", "",
                 fmt::format("cannot list untracked files: cannot open the work tree ({})",
                             std::strerror(errno))};
  }
  // The directories from the top down to the project root: their ignore
  // files hold below it too, and when one of them is ignored, so is all
  // that is untracked below it.
  const std::string& prefix = index.prefix;
  std::string base;
  for (std::size_t at = 0; at < prefix.size();) {
    const std::size_t slash = prefix.find('/', at);
    const std::string name = prefix.substr(at, slash - at);
    rules.enter(base, read_ignore_file(dir.get(), ".gitignore", buffer));
    const std::string path = base + name;
    if (rules.ignored(path, true)) return std::vector<std::string>{};
    dir = UniqueFd(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
      return Error{"git_error", "",
                   fmt::format("cannot list untracked files: cannot open {} ({})", path,
                               std::strerror(errno))};
    }
    base = path + "/";
    at = slash + 1;
  }
  std::vector<std::string> out;
  UntrackedWalk walk(rules, index.tracked, index.submodules, prefix.size(), out);
  if (auto error = walk.walk(std::move(dir), base)) return *std::move(error);
  std::sort(out.begin(), out.end());
  return out;
}

Result<std::vector<std::string>> git_listed_files(const fs::path& project_root) {
  auto index = git_index_files(project_root);
  if (!index) return index.error();
  auto untracked = git_untracked_files(index.value());
  if (!untracked) return untracked.error();
  const std::vector<std::string_view>& tracked = index.value().tracked;
  std::vector<std::string> out(tracked.begin(), tracked.end());
  const auto middle = static_cast<std::ptrdiff_t>(out.size());
  out.insert(out.end(), std::make_move_iterator(untracked.value().begin()),
             std::make_move_iterator(untracked.value().end()));
  std::inplace_merge(out.begin(), out.begin() + middle, out.end());
  return out;
}

std::string shareable_remote_url(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    // "git@host:group/repo.git", the short form ssh takes, as a URI.
    const std::size_t colon = url.find(':');
    const std::size_t slash = url.find('/');
    if (colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon))
      return "";  // a path on disk: no address anyone else can use
    std::string_view host = url.substr(0, colon);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
      host = host.substr(at + 1);
    std::string_view path = url.substr(colon + 1);
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return fmt::format("ssh://{}/{}", host, path);
  }
  // Credentials written into the address stay out of the report.
  const std::size_t authority = scheme + 3;
  const std::size_t end = url.find('/', authority);
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  return fmt::format("{}{}", url.substr(0, authority), url.substr(at + 1));
}

namespace {

enum class Verdict { same, differs, unsure };

// The facts of `st` that comparing a file with its index entry needs.
SeenFile seen_file(const struct stat& st) {
  return SeenFile{static_cast<std::uint32_t>(st.st_mode), static_cast<std::int64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Tells from a work-tree file's facts alone whether it differs from its
// index entry, as git does before hashing: by kind, executable bit, size and
// modification time; unsure when the times agree but the file may have
// changed in the moment the index was written (racy), or they disagree while
// the size does not.
Verdict by_facts(const GitIndexEntry& entry, const SeenFile& file, const struct stat& index_stat,
                 bool file_mode) {
  const bool link = S_ISLNK(file.mode);
  if ((entry.mode == kGitModeLink) != link) return Verdict::differs;
  if (!link && !S_ISREG(file.mode)) return Verdict::differs;
  if (!link && file_mode && ((file.mode & S_IXUSR) != 0) != (entry.mode == kGitModeExecutable)) {
    return Verdict::differs;
  }
  if (static_cast<std::uint32_t>(file.size) != entry.file_size) return Verdict::differs;
  const bool same_time =
      file.mtime_seconds == entry.mtime_seconds &&
      static_cast<std::uint32_t>(file.mtime_nanoseconds) == entry.mtime_nanoseconds;
  const bool racy = file.mtime_seconds > index_stat.st_mtim.tv_sec ||
                    (file.mtime_seconds == index_stat.st_mtim.tv_sec &&
                     file.mtime_nanoseconds >= index_stat.st_mtim.tv_nsec);
  return same_time && !racy ? Verdict::same : Verdict::unsure;
}

// Whether the work tree's copy of the tracked file `entry` differs from it,
// as git tells: by the file facts the index keeps (size and modification
// time, unless the file changed in the second the index was written), and
// otherwise by hashing the file as git would store it.
bool entry_differs(git_repository* repo, const GitIndexEntry& entry, int dir_fd, const char* name,
                   const std::string& full_path, const struct stat& index_stat, bool file_mode) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // deleted
  switch (by_facts(entry, seen_file(st), index_stat, file_mode)) {
    case Verdict::same:
      return false;
    case Verdict::differs:
      return true;
    case Verdict::unsure:
      break;
  }
  git_oid oid;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = readlinkat(dir_fd, name, target.data(), target.size());
    if (n < 0) return true;
    if (git_odb_hash(&oid, target.data(), static_cast<std::size_t>(n), GIT_OBJECT_BLOB) != 0) {
      return true;
    }
  } else if (git_repository_hashfile(&oid, repo, full_path.c_str(), GIT_OBJECT_BLOB, nullptr) !=
             0) {
    return true;
  }
  return std::memcmp(oid.id, entry.id.data(), entry.id.size()) != 0;
}

// What `seen` says of the project-relative `path`: null when it does not
// list it as a regular file. The paths are asked in order, so the search
// goes on from `from`, the place of the path asked before.
const SeenFile* seen_regular(const SeenFiles* seen, std::string_view path, std::size_t& from) {
  if (seen == nullptr) return nullptr;
  const std::vector<std::string_view>& paths = seen->paths;
  while (from < paths.size() && paths[from] < path) ++from;
  if (from == paths.size() || paths[from] != path) return nullptr;
  const SeenFile& file = seen->seen[from];
  return S_ISREG(file.mode) ? &file : nullptr;
}

// Whether the tracked files below `prefix` differ from HEAD: staged (the
// index against HEAD's tree) or in the work tree (against the index). Only
// the tracked files are looked at, each by its place in the index; the
// work tree is not walked and no ignore rule is read. Stops at the first
// difference. A failure to tell counts as a difference.
bool differs_from_head(git_repository* repo, const std::string& prefix,
                       const std::function<const SeenFiles*()>& seen_files) {
  git_tree* raw_tree = nullptr;  // none on a branch with no commit yet: all is new
  git_object* raw_head = nullptr;
  if (git_revparse_single(&raw_head, repo, "HEAD^{tree}") == 0) {
    raw_tree = reinterpret_cast<git_tree*>(raw_head);
  }
  const Tree tree(raw_tree);

  // The scan's index, when it read one, else the file's.
  const SeenFiles* seen = seen_files ? seen_files() : nullptr;
  const bool shared = seen != nullptr && seen->index != nullptr;
  std::optional<LoadedIndex> own = shared ? std::nullopt : read_index_file(repo);
  const LoadedIndex* loaded = shared ? &seen->index->loaded : own ? &*own : nullptr;
  // Nothing is staged below the prefix when the tree the index would write
  // for it, which git keeps in the index, is HEAD's; else the index and
  // HEAD's tree are compared entry by entry.
  const bool staged_same = loaded != nullptr && tree && [&] {
    const auto cached = cached_tree_id(loaded->index, prefix);
    if (!cached) return false;
    git_oid head_id = *git_tree_id(tree.get());
    if (!prefix.empty()) {
      git_tree_entry* raw_entry = nullptr;
      if (git_tree_entry_bypath(&raw_entry, tree.get(),
                                prefix.substr(0, prefix.size() - 1).c_str()) != 0) {
        return false;
      }
      const TreeEntry entry(raw_entry);
      if (git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE) return false;
      head_id = *git_tree_entry_id(entry.get());
    }
    return std::memcmp(head_id.id, cached->data(), cached->size()) == 0;
  }();
  if (!staged_same) {
    git_index* raw_index = nullptr;
    if (git_repository_index(&raw_index, repo) != 0) return true;
    const Index index(raw_index);
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.flags = GIT_DIFF_IGNORE_SUBMODULES | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    std::string spec = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    char* specs[] = {spec.data()};
    if (!spec.empty()) options.pathspec = {specs, 1};
    git_diff* raw_diff = nullptr;
    if (git_diff_tree_to_index(&raw_diff, repo, tree.get(), index.get(), &options) != 0) {
      return true;
    }
    const Diff staged(raw_diff);
    if (git_diff_num_deltas(staged.get()) > 0) return true;
    if (loaded == nullptr) loaded = &own.emplace(from_libgit2(index.get()));
  }
  if (!loaded->has_file) return true;
  const struct stat& index_stat = loaded->facts;
  int file_mode = 1;
  git_config* raw_config = nullptr;
  if (git_repository_config_snapshot(&raw_config, repo) == 0) {
    const Config config(raw_config);
    if (git_config_get_bool(&file_mode, config.get(), "core.filemode") != 0) file_mode = 1;
  }
  const std::string top = git_repository_workdir(repo);
  const UniqueFd top_fd(open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top_fd.get() < 0) return true;
  std::string open_dir;
  UniqueFd dir_fd(-1);
  const GitIndex& index = loaded->index;
  std::size_t seen_from = 0;
  for (const GitIndexEntry& entry : index.entries) {
    const std::string_view path = index.path(entry);
    if (!path.starts_with(prefix)) continue;
    if (entry.stage() != 0) return true;            // a conflict
    if (entry.mode == kGitModeSubmodule) continue;  // a submodule
    // Left out of a sparse checkout, or marked unchanged: git does not look.
    if ((entry.flags_extended & kGitIndexSkipWorktree) != 0 ||
        (entry.flags & kGitIndexAssumeValid) != 0) {
      continue;
    }
    if (const SeenFile* file = seen_regular(seen, path.substr(prefix.size()), seen_from)) {
      const Verdict verdict = by_facts(entry, *file, index_stat, file_mode != 0);
      if (verdict == Verdict::differs) return true;
      if (verdict == Verdict::same) continue;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir(slash == std::string_view::npos ? std::string_view()
                                                          : path.substr(0, slash));
    if (dir_fd.get() < 0 || dir != open_dir) {
      open_dir = dir;
      dir_fd = UniqueFd(dir.empty()
                            ? dup(top_fd.get())
                            : openat(top_fd.get(), dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (dir_fd.get() < 0) return true;  // its directory is gone
    }
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (entry_differs(repo, entry, dir_fd.get(), name.c_str(), top + std::string(path), index_stat,
                      file_mode != 0)) {
      return true;
    }
  }
  return false;
}

// Whether `dir` or a directory above it holds a ".git" entry, as the work
// tree of a repository does: outside one, libgit2 (whose start-up reads the
// system's certificates) is never started.
bool may_be_in_work_tree(const fs::path& dir) {
  std::error_code ec;
  fs::path at = fs::weakly_canonical(dir, ec);
  if (ec) return true;
  while (true) {
    if (fs::exists(fs::symlink_status(at / ".git", ec))) return true;
    if (!at.has_relative_path()) return false;
    at = at.parent_path();
  }
}

}  // namespace

std::optional<GitHead> git_head(const fs::path& project_root,
                                const std::function<const SeenFiles*()>& seen) {
  if (!may_be_in_work_tree(project_root)) return std::nullopt;
  auto opened = open_repo(project_root, "git_error");
  if (!opened) return std::nullopt;
  git_repository* repo = opened.value().repo.get();
  const std::string& prefix = opened.value().prefix;
  GitHead out;
  git_oid oid;
  if (git_reference_name_to_id(&oid, repo, "HEAD") == 0) {
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &oid);
    out.commit = hex;
  }
  // The address is read from the configuration as it stands: looking the
  // remote up would also parse its refspecs, which this needs not, and which
  // leaves the regular-expression library's match data behind.
  git_config* raw_config = nullptr;
  if (git_repository_config_snapshot(&raw_config, repo) == 0) {
    const Config config(raw_config);
    const char* url = nullptr;
    if (git_config_get_string(&url, config.get(), "remote.origin.url") == 0 && url != nullptr) {
      out.origin = shareable_remote_url(url);
    }
  }
  git_error_clear();
  out.modified = differs_from_head(repo, prefix, seen);
  git_error_clear();
  return out;
}

namespace {

// The repository holding the project and the tree `revision` names in it.
// Errors are "usage_error"s led by `subject`.
struct RevisionTree {
  OpenRepo opened;
  Tree tree;
};

Result<RevisionTree> revision_tree(const fs::path& project_root, const std::string& revision,
                                   std::string_view subject) {
  auto opened = open_repo(project_root, "usage_error");
  if (!opened) {
    Error e = opened.error();
    e.message = fmt::format("{}: {}", subject, e.message);
    return e;
  }
  git_object* raw_object = nullptr;
  if (git_revparse_single(&raw_object, opened.value().repo.get(), revision.c_str()) != 0) {
    return Error{
        "usage_error", "",
        fmt::format("{}: not a revision of this repository ({})", subject, last_git_error())};
  }
  const Object object(raw_object);
  git_object* raw_tree = nullptr;
  if (git_object_peel(&raw_tree, object.get(), GIT_OBJECT_TREE) != 0) {
    return Error{"usage_error", "",
                 fmt::format("{}: names no commit or tree ({})", subject, last_git_error())};
  }
  return RevisionTree{std::move(opened).value(), Tree(reinterpret_cast<git_tree*>(raw_tree))};
}

}  // namespace

Result<std::vector<std::optional<std::string>>> git_files_at(
    const fs::path& project_root, const std::string& revision,
    const std::vector<std::string>& paths) {
  const std::string subject = fmt::format("--changed-since {}", revision);
  auto found = revision_tree(project_root, revision, subject);
  if (!found) return found.error();
  git_repository* repo = found.value().opened.repo.get();
  const std::string& prefix = found.value().opened.prefix;
  std::vector<std::optional<std::string>> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::string full = prefix + path;
    git_tree_entry* raw_entry = nullptr;
    if (git_tree_entry_bypath(&raw_entry, found.value().tree.get(), full.c_str()) != 0) {
      out.emplace_back();  // not there at that revision
      continue;
    }
    const TreeEntry entry(raw_entry);
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) {
      out.emplace_back();
      continue;
    }
    git_blob* raw_blob = nullptr;
    if (git_blob_lookup(&raw_blob, repo, git_tree_entry_id(entry.get())) != 0) {
      return Error{
          "io_error", path,
          fmt::format("{}: cannot read the file at that revision ({})", subject, last_git_error())};
    }
    const Blob blob(raw_blob);
    const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
    if (size > kMaxFileBytes) {
      return Error{
          "io_error", path,
          fmt::format("{}: larger than {} MiB at that revision", subject, kMaxFileBytes >> 20)};
    }
    out.emplace_back(std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())), size));
  }
  return out;
}

Result<std::set<std::string, std::less<>>> git_changed_files(const fs::path& project_root,
                                                             const std::string& revision) {
  const std::string subject = fmt::format("--changed-since {}", revision);
  auto found = revision_tree(project_root, revision, subject);
  if (!found) return found.error();
  git_repository* repo = found.value().opened.repo.get();
  const std::string& prefix = found.value().opened.prefix;
  const Tree& tree = found.value().tree;
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS |
                  GIT_DIFF_IGNORE_SUBMODULES | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  std::string spec = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
  char* specs[] = {spec.data()};
  if (!spec.empty()) options.pathspec = {specs, 1};
  git_diff* raw_diff = nullptr;
  if (git_diff_tree_to_workdir_with_index(&raw_diff, repo, tree.get(), &options) != 0) {
    return Error{
        "usage_error", "",
        fmt::format("{}: cannot compare with the work tree ({})", subject, last_git_error())};
  }
  const Diff diff(raw_diff);
  std::set<std::string, std::less<>> out;
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (delta == nullptr || delta->status == GIT_DELTA_DELETED) continue;
    if (delta->new_file.path == nullptr) continue;
    if (auto rel = below(delta->new_file.path, prefix)) out.emplace(*rel);
  }
  return out;
}

WalkOutcome visit_listed_files(
    const fs::path& project_root, const std::vector<std::string_view>& files, unsigned threads,
    const FileVisitor& visit, std::vector<SeenFile>* seen,
    const std::function<bool(unsigned worker, std::string_view path)>& wanted) {
  WalkOutcome outcome;
  if (seen != nullptr) seen->assign(files.size(), SeenFile{});
  const std::string root = project_root.string();
  const UniqueFd root_fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) {
    const int err = errno;
    outcome.error = io_error(root, "cannot open project root", err);
    return outcome;
  }
  std::mutex mutex;
  ErrorLog errors;
  std::vector<SkippedLink> skipped;
  std::atomic<std::size_t> next = 0;
  constexpr std::size_t kBatch = 64;
  auto fail = [&](Error e) { errors.add(std::move(e)); };
  // Each worker takes runs of neighbouring files, so a directory opened for
  // one file usually serves the next.
  auto work = [&](unsigned worker) {
    std::string open_dir;
    std::string name;  // the file's name, NUL-terminated for the open
    UniqueFd dir_fd(-1);
    while (true) {
      const std::size_t begin = next.fetch_add(kBatch);
      if (begin >= files.size()) return;
      const std::size_t end = std::min(begin + kBatch, files.size());
      for (std::size_t i = begin; i < end; ++i) {
        const std::string_view path = files[i];
        try {
          if (wanted && !wanted(worker, path)) continue;
          const std::size_t slash = path.rfind('/');
          const std::string_view dir =
              slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
          name.assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
          if (dir_fd.get() < 0 || dir != open_dir) {
            dir_fd = UniqueFd(open_beneath(root_fd.get(), dir, O_PATH | O_DIRECTORY));
            const int err = errno;  // before anything that may change it (a copy, a message)
            open_dir.assign(dir);
            if (dir_fd.get() < 0) {
              // A directory gone from the work tree holds no file to scan.
              if (err != ENOENT) fail(io_error(std::string(dir), "cannot open directory", err));
              continue;
            }
          }
          // Opened here, without following a link, so that one open and one
          // look at the file tell a link, a file gone and a regular file
          // apart; the visit reads from this descriptor.
          const UniqueFd file(
              openat(dir_fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
          if (file.get() < 0) {
            const int err = errno;
            if (err == ELOOP) {
              const std::lock_guard lock(mutex);
              skipped.push_back(
                  SkippedLink{std::string(path), "a link git tracks as a link; not followed"});
            } else if (err != ENOENT) {
              fail(io_error(std::string(path), "cannot read", err));
            }
            continue;  // deleted in the work tree: not a file to scan
          }
          struct stat st {};
          if (fstat(file.get(), &st) != 0) {
            const int err = errno;
            fail(io_error(std::string(path), "cannot inspect", err));
            continue;
          }
          if (!S_ISREG(st.st_mode)) continue;  // a tracked file replaced by a directory, say
          if (seen != nullptr) (*seen)[i] = seen_file(st);
          if (auto err = visit(worker, WalkedFile{dir_fd.get(), name, path, file.get(),
                                                  static_cast<std::size_t>(st.st_size)})) {
            fail(std::move(*err));
          }
        } catch (...) {
          // Never dropped: when even recording it fails, the run still fails.
          errors.add_current_exception(path);
        }
      }
    }
  };
  run_workers(worker_count(threads), errors, work);
  std::sort(skipped.begin(), skipped.end(),
            [](const SkippedLink& a, const SkippedLink& b) { return a.path < b.path; });
  outcome.skipped_links = std::move(skipped);
  outcome.error = errors.first();
  return outcome;
}

}  // namespace vouchline
