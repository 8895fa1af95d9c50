// The suite built against a path with no executable: every case must fail
// at its first launch with "run binary: ".
#include <gtest/gtest.h>

#include "placement/harness/registry.h"

namespace placement {
namespace {

TEST(MissingChecker, EveryCaseFailsAtLaunch) {
  for (const CaseEntry& entry : kCaseRegistry) {
    SCOPED_TRACE(entry.name);
    const auto failure = run_case_body(entry.body);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message.rfind("run binary: No such file or directory (os error 2)", 0), 0u)
        << failure->message;
  }
}

}  // namespace
}  // namespace placement
