#include "vouchline/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace vouchline {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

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

class Walker {
 public:
  Walker(std::string root, std::string real_root,
         const std::function<bool(std::string_view)>& wanted)
      : root_(std::move(root)), real_root_(std::move(real_root)), wanted_(wanted) {}

  // Walks the directory at project-relative `rel`; appends wanted files to `out`.
  std::optional<Error> walk(const std::string& rel, std::vector<std::string>& out) const {
    const std::string abs = rel.empty() ? root_ : root_ + "/" + rel;
    std::unique_ptr<DIR, DirCloser> dir(opendir(abs.c_str()));
    if (!dir) return io_error(display(rel), "cannot read directory", errno);
    std::vector<std::string> subdirs;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      const std::string child = join(rel, name);
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (lstat((root_ + "/" + child).c_str(), &st) != 0) {
          return io_error(child, "cannot inspect", errno);
        }
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        if (name.front() != '.') subdirs.push_back(child);
      } else if (type == DT_REG) {
        if (wanted_(child)) out.push_back(child);
      } else if (type == DT_LNK) {
        if (wanted_(child) && link_is_file_inside(child)) out.push_back(child);
      }
      errno = 0;
    }
    if (errno != 0) return io_error(display(rel), "cannot read directory", errno);
    dir.reset();
    for (const std::string& sub : subdirs) {
      if (auto err = walk(sub, out)) return err;
    }
    return std::nullopt;
  }

 private:
  static std::string display(const std::string& rel) { return rel.empty() ? "." : rel; }

  bool link_is_file_inside(const std::string& rel) const {
    const std::string abs = root_ + "/" + rel;
    struct stat st {};
    if (stat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string real = real_path(abs);
    return !real.empty() && inside(real_root_, real);
  }

  std::string root_;
  std::string real_root_;
  const std::function<bool(std::string_view)>& wanted_;
};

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

Result<std::vector<std::string>> walk_roots(const std::filesystem::path& project_root,
                                            const std::vector<std::string>& roots,
                                            const std::function<bool(std::string_view)>& wanted) {
  const std::string root = project_root.string();
  const std::string real_root = real_path(root);
  if (real_root.empty()) return io_error(root, "cannot resolve project root", errno);
  const Walker walker(root, real_root, wanted);
  std::vector<std::string> out;
  for (const std::string& raw : roots) {
    const std::string rel = normalize_root(raw);
    const std::string abs = rel.empty() ? root : join(root, rel);
    struct stat st {};
    if (stat(abs.c_str(), &st) != 0) return io_error(raw, "scan root not found", errno);
    if (!S_ISDIR(st.st_mode)) return Error{"io_error", raw, "scan root is not a directory"};
    if (auto err = walker.walk(rel, out)) return *err;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace vouchline
