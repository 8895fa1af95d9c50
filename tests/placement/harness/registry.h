#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "placement/harness/failure.h"

namespace placement {

// One acceptance case: its name, its body, and where that name stands in
// our own sources (file relative to the repository, line, and the columns of
// its first character and just past its last, counted from 1).
struct CaseEntry {
  std::string_view name;
  void (*body)();
  std::string_view source_file;
  int line;
  int start_column;
  int end_column;
};

// The thirteen cases in ascending byte order of their names.
extern const std::array<CaseEntry, 13> kCaseRegistry;

// Runs one case body; the failure it raised, if any.
std::optional<Failure> run_case_body(void (*body)());

// Hands every case to GoogleTest, in registry order, as suite "placement".
void register_cases();

}  // namespace placement
