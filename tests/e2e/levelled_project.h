#pragma once

// A small project whose requirements have levels, for the suites that run
// the real binary.

#include "support/temp_tree.h"

namespace test_support {

// A system requirement in the manifest, refined by two software requirements
// in a requirement file; REQ-2's unit test is missing.
inline void write_levelled_project(const TempTree& tree) {
  tree.write("vouchline.toml",
             "[scan]\nroots = [\"src\"]\n"
             "[sources]\nrequirements = [\"reqs/*.toml\"]\ndefault_stages = [\"impl\", \"unit\"]\n"
             "[[requirements]]\nid = \"SYS-1\"\nlevel = \"system\"\nrequired_stages = []\n");
  tree.write("reqs/software.toml",
             "[[requirements]]\nid = \"REQ-1\"\nparents = [\"SYS-1\"]\ntitle = \"Log in\"\n"
             "\n[[requirements]]\nid = \"REQ-2\"\nparents = [\"SYS-1\"]\n"
             "text = \"\"\"\nThe session ends\nafter ten minutes.\"\"\"\n");
  tree.write(
      "src/lib.rs",
      "// [impl->REQ-1]\npub fn log_in() {}\n// [impl->REQ-2]\npub fn end() {}\n"
      "#[cfg(test)]\nmod tests {\n    // [unit->REQ-1]\n    #[test]\n    fn logs_in() {}\n}\n");
}

}  // namespace test_support
