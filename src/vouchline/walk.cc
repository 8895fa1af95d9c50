#include "vouchline/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace vouchline {
namespace {

Error io_error(std::string where, std::string_view what, int err) {
  return Error{"io_error", std::move(where), std::string(what) + ": " + std::strerror(err)};
}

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

// The real path of `path`, or empty when it cannot be resolved.
std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool inside(std::string_view real_root, std::string_view real) {
  return real == real_root ||
         (real.size() > real_root.size() && real.substr(0, real_root.size()) == real_root &&
          (real_root == "/" || real[real_root.size()] == '/'));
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
  std::string name;  // in its directory, or for a link the target's path from the project root
  std::string path;
  bool from_root = false;  // a link: `name` is opened from the project root
};

struct ListDir {
  std::string rel;
  bool is_root = false;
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
  Walker(int root_fd, std::string root, std::string real_root,
         const std::function<bool(std::string_view)>& wanted, const FileVisitor& visit)
      : root_fd_(root_fd),
        root_(std::move(root)),
        real_root_(std::move(real_root)),
        wanted_(wanted),
        visit_(visit) {}

  void add_root(std::string rel) { queue_.push(ListDir{std::move(rel), true}); }

  void work(unsigned worker) {
    bool finished_one = false;
    while (std::optional<Task> task = queue_.next(finished_one)) {
      if (auto* list = std::get_if<ListDir>(&*task)) {
        if (auto batch = list_dir(*list)) run(worker, *batch);
      } else {
        run(worker, std::get<FileBatch>(*task));
      }
      finished_one = true;
    }
  }

  std::vector<Error> take_errors() { return std::move(errors_); }

 private:
  void fail(Error error) {
    const std::lock_guard lock(errors_mutex_);
    errors_.push_back(std::move(error));
  }

  void run(unsigned worker, const FileBatch& batch) {
    for (const FileEntry& file : batch.files) {
      const int dir_fd = file.from_root ? root_fd_ : batch.dir->fd();
      if (auto err = visit_(worker, WalkedFile{dir_fd, file.name, file.path})) {
        fail(std::move(*err));
      }
    }
  }

  // Lists one directory: queues its subdirectories and all but the first
  // batch of its wanted files, and returns that first batch.
  std::optional<FileBatch> list_dir(const ListDir& task) {
    const std::string& rel = task.rel;
    // A root may be a link the manifest accepted; nothing below it is followed.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (task.is_root ? 0 : O_NOFOLLOW);
    const int fd = openat(root_fd_, rel.empty() ? "." : rel.c_str(), flags);
    if (fd < 0) {
      fail(io_error(display(rel), task.is_root ? "scan root not found" : "cannot read directory",
                    errno));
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
          fail(io_error(join(rel, name), "cannot inspect", errno));
          errno = 0;
          continue;
        }
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        if (name.front() != '.') queue_.push(ListDir{join(rel, name)});
      } else if (type == DT_REG || type == DT_LNK) {
        std::string child = join(rel, name);
        if (!wanted_(child)) {
          // not a file to scan
        } else if (type == DT_REG) {
          files.push_back(FileEntry{std::string(name), std::move(child), false});
        } else if (auto target = link_target(child)) {
          files.push_back(FileEntry{std::move(*target), std::move(child), true});
        }
      }
      errno = 0;
    }
    if (errno != 0) fail(io_error(display(rel), "cannot read directory", errno));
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

  // Where the file link `rel` leads, as a path from the project root, when
  // that is a regular file inside the project. The file is later opened by
  // this path, not through the link, so a link changed after this check cannot
  // lead the read out of the project. A link that leads nowhere (an editor's
  // lock file, say) is skipped; one that loops or cannot be followed for
  // another reason is an error, as an unreadable file is, since skipping it
  // could hide its tags.
  std::optional<std::string> link_target(const std::string& rel) {
    const std::string abs = root_ + "/" + rel;
    struct stat st {};
    if (stat(abs.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) fail(io_error(rel, "cannot follow the link", errno));
      return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    const std::string real = real_path(abs);
    if (real.empty() || real == real_root_ || !inside(real_root_, real)) return std::nullopt;
    return real.substr(real_root_ == "/" ? 1 : real_root_.size() + 1);
  }

  int root_fd_;
  std::string root_;
  std::string real_root_;
  const std::function<bool(std::string_view)>& wanted_;
  const FileVisitor& visit_;
  TaskQueue queue_;
  std::mutex errors_mutex_;
  std::vector<Error> errors_;
};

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

unsigned worker_count(unsigned threads) {
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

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

std::optional<Error> walk_files(const std::filesystem::path& project_root,
                                const std::vector<std::string>& roots,
                                const std::function<bool(std::string_view)>& wanted,
                                unsigned threads, const FileVisitor& visit) {
  const std::string root = project_root.string();
  const std::string real_root = real_path(root);
  if (real_root.empty()) return io_error(root, "cannot resolve project root", errno);
  const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return io_error(root, "cannot open project root", errno);

  std::vector<Error> errors;
  {
    Walker walker(root_fd, root, real_root, wanted, visit);
    for (const std::string& rel : distinct_roots(roots)) {
      struct stat st {};
      const std::string abs = rel.empty() ? root : join(root, rel);
      if (stat(abs.c_str(), &st) != 0) {
        errors.push_back(io_error(display(rel), "scan root not found", errno));
      } else if (!S_ISDIR(st.st_mode)) {
        errors.push_back(Error{"io_error", display(rel), "scan root is not a directory"});
      } else {
        walker.add_root(rel);
      }
    }
    const unsigned count = worker_count(threads);
    std::vector<std::jthread> pool;
    for (unsigned w = 1; w < count; ++w) pool.emplace_back([&walker, w] { walker.work(w); });
    walker.work(0);
    pool.clear();
    for (Error& e : walker.take_errors()) errors.push_back(std::move(e));
  }
  close(root_fd);
  if (errors.empty()) return std::nullopt;
  return *std::min_element(errors.begin(), errors.end(), [](const Error& a, const Error& b) {
    return std::tie(a.where, a.message) < std::tie(b.where, b.message);
  });
}

Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted) {
  std::mutex mutex;
  std::vector<std::string> out;
  auto err = walk_files(project_root, roots, wanted, 0, [&](unsigned, const WalkedFile& file) {
    const std::lock_guard lock(mutex);
    out.emplace_back(file.path);
    return std::optional<Error>();
  });
  if (err) return *std::move(err);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vouchline
