#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Runs /usr/bin/git with `args` in `dir` as a test author (user name and
// e-mail set, local submodules allowed, no signing, "main" as the first
// branch), failing the calling test when it does not exit 0. Returns its
// standard output.
std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args);

// `git init` in `dir`, then `git add -A` and a first commit.
void git_init_and_commit(const std::filesystem::path& dir);

}  // namespace test_support
