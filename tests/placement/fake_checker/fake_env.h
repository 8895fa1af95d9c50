#pragma once

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace placement::testing_fake {

// Sets the fake checker's environment variables for one test and clears
// every FAKE_ variable again when it goes out of scope.
class FakeEnv {
 public:
  FakeEnv(std::initializer_list<std::pair<const char*, std::string>> settings) {
    clear();
    for (const auto& [name, value] : settings) ::setenv(name, value.c_str(), 1);
  }
  ~FakeEnv() { clear(); }
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

 private:
  static void clear() {
    for (const char* name : {"FAKE_MODE", "FAKE_JSON_STDOUT", "FAKE_JSON_EXIT", "FAKE_PLAIN_STDOUT",
                             "FAKE_PLAIN_EXIT", "FAKE_STDERR", "FAKE_FLOOD_BYTES", "FAKE_LOG",
                             "FAKE_SIGNAL", "FAKE_SLEEP_MS", "FAKE_GRANDCHILD", "FAKE_PID_FILE"}) {
      ::unsetenv(name);
    }
  }
};

}  // namespace placement::testing_fake
