// The acceptance suite: GoogleTest runs the registered cases.
#include <gtest/gtest.h>

#include "placement/harness/registry.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  placement::register_cases();
  return RUN_ALL_TESTS();
}
