#include "support/checker_run.h"

#include <gtest/gtest.h>

namespace test_support {

placement::Finished run_checker(const std::string& exe, const std::filesystem::path& dir,
                                const std::vector<std::string>& args) {
  auto result = placement::launch(exe, args, dir, std::chrono::seconds(60));
  if (auto* error = std::get_if<placement::LaunchError>(&result)) {
    ADD_FAILURE() << "running " << exe << ": " << placement::describe(*error);
    return {};
  }
  return std::get<placement::Finished>(std::move(result));
}

}  // namespace test_support
