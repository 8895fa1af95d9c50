#include "vouchline/config/starter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "vouchline/config/manifest.h"
#include "vouchline/core/text.h"
#include "vouchline/files/file_io.h"
#include "vouchline/files/git_scan.h"
#include "vouchline/scan/languages.h"

namespace vouchline {
namespace {

namespace fs = std::filesystem;

bool hidden(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

// A name the manifest takes as a root as it stands: text it can hold, with
// no character its checks refuse in a root.
bool usable_root_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || !valid_utf8(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// `path` split at "/"; a trailing "/" (a directory not entered) leaves the
// last part empty.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// "a/b" joined as the manifest writes paths.
std::string joined(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The files under `dir` as guess_scan takes them: regular files only (links
// are not followed, as the walk never follows a directory link), hidden
// directories left out, build-output directories listed but not entered.
// A directory that cannot be read is passed over: the guess is a start, and
// the check reports what it cannot read.
std::vector<std::string> walked_files(const fs::path& dir) {
  std::vector<std::string> out;
  std::vector<std::string> pending = {""};  // project-relative directories to list
  while (!pending.empty()) {
    const std::string at = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(at.empty() ? dir : dir / at, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const fs::file_status status = it->symlink_status(ec);
      if (ec) break;
      const std::string path = joined(at, name);
      if (fs::is_directory(status)) {
        if (hidden(name)) continue;
        if (is_build_output_dir(name)) {
          out.push_back(path + "/");
        } else {
          pending.push_back(path);
        }
      } else if (fs::is_regular_file(status)) {
        out.push_back(path);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The paths git listed, less those under a top-level name that is not, on
// disk, a directory or regular file of its own (a link, say): the manifest
// refuses a root that leads out of the project.
std::vector<std::string> beside_no_links(const fs::path& dir, std::vector<std::string> paths) {
  std::map<std::string, bool, std::less<>> plain;  // top-level name: a real file or directory
  std::erase_if(paths, [&](const std::string& path) {
    const std::string top = path.substr(0, path.find('/'));
    auto found = plain.find(top);
    if (found == plain.end()) {
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(dir / top, ec);
      const bool ok = !ec && (top.size() == path.size() ? fs::is_regular_file(status)
                                                        : fs::is_directory(status));
      found = plain.emplace(top, ok).first;
    }
    return !found->second;
  });
  return paths;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const std::string& item : items) quoted.push_back(toml_quoted(item));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

}  // namespace

bool is_build_output_dir(std::string_view name) {
  constexpr std::array<std::string_view, 6> kNames = {"build",  "target", "node_modules",
                                                      "vendor", "dist",   "__pycache__"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

StarterScan guess_scan(const std::vector<std::string>& paths) {
  std::set<std::string> dirs;
  std::set<std::string> files;
  // Per top-level directory (the empty name for the whole tree), the names
  // of build-output directories seen below it.
  std::map<std::string, std::set<std::string>, std::less<>> outputs_below;
  for (const std::string& path : paths) {
    const std::vector<std::string_view> parts = parts_of(path);
    const bool entered_dir = parts.back().empty();  // "dir/": a directory not entered
    const std::size_t dir_parts = parts.size() - 1;
    bool scanned = true;  // the walk would read it: no hidden or build-output directory above
    for (std::size_t i = 0; i < dir_parts && scanned; ++i) {
      const std::string_view part = parts[i];
      if (part.empty() || part == "." || part == ".." || hidden(part)) {
        scanned = false;
      } else if (is_build_output_dir(part)) {
        outputs_below[""].emplace(part);
        if (i > 0) outputs_below[std::string(parts[0])].emplace(part);
        scanned = false;
      }
    }
    if (!scanned || entered_dir) continue;
    if (language_for_path(path) == nullptr) continue;
    const std::string_view top = parts.front();
    if (top == kManifestName || !usable_root_name(top)) continue;
    if (dir_parts == 0) {
      if (!hidden(top)) files.emplace(top);
    } else {
      dirs.emplace(top);
    }
  }
  // One name is one entry on disk; a listing that has it both ways names
  // it once, as the directory.
  for (const std::string& dir : dirs) files.erase(dir);
  StarterScan scan;
  scan.roots.assign(dirs.begin(), dirs.end());
  scan.roots.insert(scan.roots.end(), files.begin(), files.end());
  std::set<std::string> exclude;
  if (scan.roots.empty()) {
    scan.roots.emplace_back(".");
    for (const std::string& name : outputs_below[""]) exclude.insert(name + "/");
  } else {
    for (const std::string& dir : dirs) {
      for (const std::string& name : outputs_below[dir]) exclude.insert(name + "/");
    }
  }
  scan.exclude.assign(exclude.begin(), exclude.end());
  return scan;
}

std::string starter_manifest(const StarterScan& scan, bool git) {
  std::string out = fmt::format(
      "# vouchline.toml: what `vouchline check` checks, run here or in any directory below.\n"
      "\n"
      "[scan]\n"
      "# Directories and files to scan, relative to this file; guessed from what is here.\n"
      "roots = {}\n"
      "# \"on\": scan the files git would commit under the roots; \"off\": walk the roots.\n"
      "git = \"{}\"\n"
      "# Patterns in .gitignore syntax for what not to scan, such as \"*.gen.rs\".\n"
      "{}exclude = {}\n",
      quoted_list(scan.roots), git ? "on" : "off", scan.exclude.empty() ? "# " : "",
      quoted_list(scan.exclude.empty() ? std::vector<std::string>{"*.gen.rs"} : scan.exclude));
  out += fmt::format(
      "\n"
      "# A requirement is traced by tags written [stage->ID] in comments, with one of\n"
      "# four stages: doc in its documentation (directly above a heading), impl\n"
      "# directly above the code that does it, unit and int directly above its unit\n"
      "# and integration tests. It is complete when each of its required_stages has\n"
      "# a tag; `vouchline check` reports every stage that has none, and every tag\n"
      "# that stands in the wrong place.\n"
      "[[requirements]]\n"
      "id = \"{}\"\n"
      "title = \"An example: replace it with a requirement of this project\"\n"
      "text = \"What the project must do, said so that it can be checked.\"\n"
      "required_stages = [\"impl\"]\n"
      "# level = \"software\"   # optional: tells levels of requirements apart\n"
      "# parents = [\"SYS-1\"]  # optional: the ids of the requirements this one refines\n"
      "# A required stage that no tag will ever cover may be justified; it then\n"
      "# counts as complete, and the reports show the reason.\n"
      "# justified = {{ impl = \"Verified on the test rig, plan TP-1\" }}\n",
      kStarterExampleId);
  out +=
      "\n"
      "# Requirements may also live in files of their own, each read by its extension:\n"
      "# .toml files of [[requirements]] tables, Markdown (.md) or ReqIF (.reqif).\n"
      "# [sources]\n"
      "# requirements = [\"requirements/*.toml\"]\n"
      "# default_stages = [\"doc\", \"impl\", \"unit\"]\n";
  return out;
}

Result<Starter> write_starter(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (ec) {
    return io_error(dir.string(), fmt::format("cannot resolve the directory: {}", ec.message()));
  }
  if (!fs::is_directory(status)) return io_error(dir.string(), "not a directory to run in");
  Starter starter;
  starter.manifest = dir / kManifestName;
  const auto exists = [&] {
    return Error{"usage_error", "",
                 fmt::format("init: found {}, which exists already; allowed: a directory "
                             "without {} (edit that one, or remove it to start afresh)",
                             starter.manifest.lexically_normal().string(), kManifestName)};
  };
  if (fs::exists(fs::symlink_status(starter.manifest, ec))) return exists();

  // A directory git ignores whole would make git = "on" scan nothing, which
  // the check refuses: it is walked instead.
  auto listed = git_listed_files(dir);
  starter.git = listed.ok() && !listed.value().empty();
  starter.scan =
      guess_scan(starter.git ? beside_no_links(dir, std::move(listed).value()) : walked_files(dir));
  const std::string text = starter_manifest(starter.scan, starter.git);

  // O_EXCL: a manifest made meanwhile is not replaced either.
  const std::string where = starter.manifest.string();
  const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return exists();
    return io_error(where, "cannot create", errno);
  }
  const int written = write_fully(fd, text);
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (written != 0 || closed != 0) {
    ::unlink(where.c_str());
    return io_error(where, "cannot write", written != 0 ? written : closed);
  }
  return starter;
}

}  // namespace vouchline
