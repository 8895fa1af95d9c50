#include "vouchline/files/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "vouchline/core/error_log.h"
#include "vouchline/files/beneath.h"
#include "vouchline/files/worker_pool.h"

namespace vouchline {
namespace {

std::string join(std::string_view base, std::string_view name) {
  if (base.empty()) return std::string(name);
  std::string out;
  out.reserve(base.size() + 1 + name.size());
  out.append(base).append("/").append(name);
  return out;
}

std::string display(std::string_view rel) {
  return rel.empty() ? "." : std::string(rel);
}

// An open directory; its files are visited through its descriptor, possibly
// by several workers, and it closes when the last of them is done.
struct OpenDir {
  DIR* dir = nullptr;
  std::string rel;
  OpenDir(DIR* d, std::string r) : dir(d), rel(std::move(r)) {}
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir() { closedir(dir); }
  int fd() const { return dirfd(dir); }
};

struct FileEntry {
  std::string name;  // in its directory
  std::string path;
};

// A directory to list: `name` in `parent`, or for a root (no parent) its real
// path from the project root. `rel` is the path the report gives.
struct ListDir {
  std::shared_ptr<const OpenDir> parent;
  std::string name;
  std::string rel;
};

struct FileBatch {
  std::shared_ptr<const OpenDir> dir;
  std::vector<FileEntry> files;
};

using Task = std::variant<ListDir, FileBatch>;

// Directories to list and batches of files to visit, shared by the workers.
// The walk ends when no task is left and no worker is busy.
class TaskQueue {
 public:
  void push(Task task) {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  // The next task, or nothing once the walk is over. Ends the caller's previous task.
  std::optional<Task> next(bool finished_one) {
    std::unique_lock lock(mutex_);
    if (finished_one) --busy_;
    ready_.wait(lock, [&] { return !tasks_.empty() || busy_ == 0; });
    if (tasks_.empty()) {
      ready_.notify_all();
      return std::nullopt;
    }
    // Last in, first out: a directory's batches run before its subdirectories
    // are opened, which keeps few directories open at once.
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    ++busy_;
    return task;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  unsigned busy_ = 0;
};

constexpr std::size_t kBatch = 64;

class Walker {
 public:
  Walker(int root_fd, const std::function<bool(std::string_view)>& wanted, const FileVisitor& visit,
         const std::function<bool(std::string_view)>& enter, const PassedOver& passed_over)
      : root_fd_(root_fd),
        wanted_(wanted),
        visit_(visit),
        enter_(enter),
        passed_over_(passed_over) {}

  // `real` is the root's real path from the project root; `rel` as written.
  void add_root(std::string rel, std::string real) {
    queue_.push(ListDir{nullptr, std::move(real), std::move(rel)});
  }

  // The boundary of a worker thread: an exception ends only the task it came
  // from, as an error, so the walk neither hangs nor ends the process.
  void work(unsigned worker) {
    bool finished_one = false;
    while (std::optional<Task> task = queue_.next(finished_one)) {
      try {
        if (auto* list = std::get_if<ListDir>(&*task)) {
          if (auto batch = list_dir(worker, *list)) run(worker, *batch);
        } else {
          run(worker, std::get<FileBatch>(*task));
        }
      } catch (...) {
        const auto* list = std::get_if<ListDir>(&*task);
        fail_with_exception(list != nullptr ? list->rel : std::string_view(), list != nullptr);
      }
      finished_one = true;
    }
  }

  // Visits one file; an exception the visit throws becomes its error.
  void visit(unsigned worker, const WalkedFile& file) {
    try {
      if (auto err = visit_(worker, file)) fail(std::move(*err));
    } catch (...) {
      fail_with_exception(file.path, false);
    }
  }

  void fail(Error error) { errors_.add(std::move(error)); }

  // Every error met so far; the one reported is ErrorLog::first.
  ErrorLog& errors() { return errors_; }

  // The wanted file links met, to be judged once every directory is listed.
  std::vector<std::string> take_links() { return std::move(links_); }

 private:
  // Keeps the exception being handled as an error; when even that fails (no
  // memory left), the run still fails (ErrorLog). `where` is a directory,
  // shown as "." when it is the project root, or a file.
  void fail_with_exception(std::string_view where, bool directory) noexcept {
    errors_.add_current_exception(directory && where.empty() ? std::string_view(".") : where);
  }

  void run(unsigned worker, const FileBatch& batch) {
    for (const FileEntry& file : batch.files) {
      visit(worker, WalkedFile{batch.dir->fd(), file.name, file.path});
    }
  }

  // Lists one directory: queues its subdirectories and all but the first
  // batch of its wanted files, and returns that first batch.
  std::optional<FileBatch> list_dir(unsigned worker, const ListDir& task) {
    const std::string& rel = task.rel;
    // From its parent's descriptor, or for a root by its real path beneath the
    // project root: a directory swapped for a link makes this fail, never
    // leads elsewhere.
    const int fd = task.parent ? openat(task.parent->fd(), task.name.c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                               : open_beneath(root_fd_, task.name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
      const int err = errno;  // before the message is built, which may change it
      fail(io_error(display(rel), task.parent ? "cannot read directory" : "scan root not found",
                    err));
      return std::nullopt;
    }
    DIR* raw = fdopendir(fd);
    if (raw == nullptr) {
      const int err = errno;
      close(fd);
      fail(io_error(display(rel), "cannot read directory", err));
      return std::nullopt;
    }
    auto dir = std::make_shared<OpenDir>(raw, rel);
    std::vector<FileEntry> files;
    errno = 0;
    while (const dirent* entry = readdir(raw)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dir->fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          const int err = errno;
          fail(io_error(join(rel, name), "cannot inspect", err));
          errno = 0;
          continue;
        }
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        if (name.front() != '.') {
          std::string child = join(rel, name);
          if (!enter_ || enter_(child))
            queue_.push(ListDir{dir, std::string(name), std::move(child)});
        }
      } else if (type == DT_REG || type == DT_LNK) {
        std::string child = join(rel, name);
        if (!wanted_(child)) {
          if (type == DT_REG && passed_over_) passed_over_(worker, child);
        } else if (type == DT_REG) {
          files.push_back(FileEntry{std::string(name), std::move(child)});
        } else {
          const std::lock_guard lock(links_mutex_);
          links_.push_back(std::move(child));
        }
      }
      errno = 0;
    }
    if (const int err = errno; err != 0) fail(io_error(display(rel), "cannot read directory", err));
    if (files.empty()) return std::nullopt;
    for (std::size_t at = kBatch; at < files.size(); at += kBatch) {
      const auto begin = files.begin() + static_cast<std::ptrdiff_t>(at);
      const auto end =
          files.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, files.size()));
      queue_.push(FileBatch{dir, std::vector<FileEntry>(std::make_move_iterator(begin),
                                                        std::make_move_iterator(end))});
    }
    files.resize(std::min(files.size(), kBatch));
    return FileBatch{std::move(dir), std::move(files)};
  }

  int root_fd_;
  const std::function<bool(std::string_view)>& wanted_;
  const FileVisitor& visit_;
  const std::function<bool(std::string_view)>& enter_;
  const PassedOver& passed_over_;
  TaskQueue queue_;
  ErrorLog errors_;
  std::mutex links_mutex_;
  std::vector<std::string> links_;
};

// A root as written and its real path, both from the project root.
struct RootPlace {
  std::string rel;
  std::string real;
  bool file = false;  // a regular file, not a directory
};

// Visits a file root under its path as written, through its real path's
// directory opened beneath the project root without following links.
void visit_file_root(Walker& walker, int root_fd, const RootPlace& file) {
  const std::size_t slash = file.real.rfind('/');
  const std::string name = slash == std::string::npos ? file.real : file.real.substr(slash + 1);
  const UniqueFd dir(open_beneath(
      root_fd, slash == std::string::npos ? "" : file.real.substr(0, slash), O_PATH | O_DIRECTORY));
  if (dir.get() < 0) {
    const int err = errno;
    walker.fail(io_error(file.rel, "cannot open the scan root's directory", err));
    return;
  }
  walker.visit(0, WalkedFile{dir.get(), name, file.rel});
}

// The path under which the walk of `roots` visits the file whose real path
// from the project root is `real`, or nothing when no root's walk reaches it
// (outside every root, in a hidden directory below one, or not wanted).
std::optional<std::string> walked_path(const std::vector<RootPlace>& roots, std::string_view real,
                                       const std::function<bool(std::string_view)>& wanted) {
  for (const RootPlace& root : roots) {
    if (root.file) {
      if (real == root.real && wanted(root.rel)) return root.rel;
      continue;
    }
    if (!root.real.empty() && !(real.size() > root.real.size() && real.starts_with(root.real) &&
                                real[root.real.size()] == '/')) {
      continue;
    }
    const std::string_view below = root.real.empty() ? real : real.substr(root.real.size() + 1);
    const std::string_view dirs = below.substr(0, below.rfind('/') + 1);
    if (dirs.starts_with('.') || dirs.find("/.") != std::string_view::npos) continue;
    std::string path = join(root.rel, below);
    if (wanted(path)) return path;
  }
  return std::nullopt;
}

// Judges the wanted file links in path order once every root is walked, so
// which link of several is read does not depend on timing, and visits those
// followed (on worker 0, the other workers being done). A followed target's
// directory is opened beneath the project root without following links.
void follow_links(Walker& walker, std::vector<std::string> links, int root_fd,
                  const std::string& root, const std::string& real_root,
                  const std::vector<RootPlace>& roots,
                  const std::function<bool(std::string_view)>& wanted,
                  std::vector<SkippedLink>& skipped) {
  std::sort(links.begin(), links.end());
  std::map<std::string, std::string, std::less<>> read_as;  // target -> the link read for it
  for (std::string& link : links) {
    Result<LinkTarget> target = resolve_link(root, real_root, link);
    if (!target) {
      walker.fail(target.error());
      continue;
    }
    const std::string& to = target.value().path;
    std::string reason;
    switch (target.value().kind) {
      case LinkTarget::Kind::nowhere:
        reason = "leads to no file";
        break;
      case LinkTarget::Kind::directory:
        reason = "leads to a directory; directory links are not followed";
        break;
      case LinkTarget::Kind::other:
        reason = "leads to something other than a regular file";
        break;
      case LinkTarget::Kind::outside:
        reason = "leads outside the project";
        break;
      case LinkTarget::Kind::file:
        if (auto walked = walked_path(roots, to, wanted)) {
          reason = "duplicate of " + *walked;
        } else if (auto seen = read_as.find(to); seen != read_as.end()) {
          reason = "duplicate of " + seen->second;
        }
        break;
    }
    if (!reason.empty()) {
      skipped.push_back(SkippedLink{std::move(link), std::move(reason)});
      continue;
    }
    read_as.emplace(to, link);
    const std::size_t slash = to.rfind('/');
    const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
    const UniqueFd dir(open_beneath(root_fd, slash == std::string::npos ? "" : to.substr(0, slash),
                                    O_PATH | O_DIRECTORY));
    if (dir.get() < 0) {
      const int err = errno;
      walker.fail(io_error(link, "cannot follow the link", err));
      continue;
    }
    walker.visit(0, WalkedFile{dir.get(), name, link});
  }
}

// Normalized roots with those inside another root dropped, so no file is visited twice.
std::vector<std::string> distinct_roots(const std::vector<std::string>& roots) {
  std::vector<std::string> sorted;
  sorted.reserve(roots.size());
  for (const std::string& raw : roots) sorted.push_back(normalize_root(raw));
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> out;
  for (std::string& root : sorted) {
    const bool covered = std::any_of(out.begin(), out.end(), [&](const std::string& kept) {
      return kept.empty() || root == kept ||
             (root.size() > kept.size() && root.starts_with(kept) && root[kept.size()] == '/');
    });
    if (!covered) out.push_back(std::move(root));
  }
  return out;
}

}  // namespace

std::string normalize_root(std::string_view root) {
  std::string out;
  std::size_t i = 0;
  while (i <= root.size()) {
    const std::size_t slash = std::min(root.find('/', i), root.size());
    const std::string_view part = root.substr(i, slash - i);
    if (!part.empty() && part != ".") out = join(out, part);
    i = slash + 1;
  }
  return out;
}

WalkOutcome walk_files(const std::filesystem::path& project_root,
                       const std::vector<std::string>& roots,
                       const std::function<bool(std::string_view)>& wanted, unsigned threads,
                       const FileVisitor& visit, const std::function<bool(std::string_view)>& enter,
                       const PassedOver& passed_over) {
  WalkOutcome outcome;
  const std::string root = project_root.string();
  const std::string real_root = real_path(root);
  if (real_root.empty()) {
    const int err = errno;
    outcome.error = io_error(root, "cannot resolve project root", err);
    return outcome;
  }
  const UniqueFd root_fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) {
    const int err = errno;
    outcome.error = io_error(root, "cannot open project root", err);
    return outcome;
  }

  Walker walker(root_fd.get(), wanted, visit, enter, passed_over);
  std::vector<RootPlace> places;
  std::vector<RootPlace> file_roots;
  for (std::string& rel : distinct_roots(roots)) {
    // A root may be a link the manifest accepted: it is listed through its
    // real path, opened beneath the project root.
    struct stat st {};
    const std::string abs = rel.empty() ? root : join(root, rel);
    const std::string real = stat(abs.c_str(), &st) == 0 ? real_path(abs) : std::string();
    const int err = errno;  // before any other call, which may change it
    if (real.empty()) {
      walker.fail(io_error(display(rel), "scan root not found", err));
    } else if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      walker.fail(io_error(display(rel), "scan root is neither a directory nor a regular file"));
    } else if (!inside(real_root, real)) {
      walker.fail(io_error(display(rel), "scan root leads outside the project"));
    } else {
      std::string real_rel = real == real_root ? std::string() : real.substr(real_root.size() + 1);
      if (real_root == "/") real_rel = real.substr(1);
      const bool file = S_ISREG(st.st_mode);
      if (file) {
        // Visited once the directories are walked; an unwanted file root is
        // none of the walk's business (the manifest refuses it).
        if (wanted(rel)) file_roots.push_back(RootPlace{rel, real_rel, true});
      } else {
        walker.add_root(rel, real_rel);
      }
      places.push_back(RootPlace{std::move(rel), std::move(real_rel), file});
    }
  }
  run_workers(worker_count(threads), walker.errors(), [&walker](unsigned w) { walker.work(w); });
  for (const RootPlace& file : file_roots) visit_file_root(walker, root_fd.get(), file);
  follow_links(walker, walker.take_links(), root_fd.get(), root, real_root, places, wanted,
               outcome.skipped_links);
  outcome.error = walker.errors().first();
  return outcome;
}

Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted,
                                            std::vector<SkippedLink>* skipped) {
  std::mutex mutex;
  std::vector<std::string> out;
  WalkOutcome walk =
      walk_files(project_root, roots, wanted, 0, [&](unsigned, const WalkedFile& file) {
        const std::lock_guard lock(mutex);
        out.emplace_back(file.path);
        return std::optional<Error>();
      });
  if (walk.error) return *std::move(walk.error);
  if (skipped != nullptr) *skipped = std::move(walk.skipped_links);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vouchline
