#pragma once

// Tables of placement cases for the grammars' tests: a text, and for each tag
// in it whether it is in place or the words its misplaced message must hold.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace test_support {

struct Expect {
  bool in_place = true;
  std::vector<std::string_view> words = {};
};
inline const Expect ok{};
inline Expect bad(std::vector<std::string_view> words) {
  return Expect{false, std::move(words)};
}

struct PlacementCase {
  std::string_view name;
  std::string_view text;
  std::vector<Expect> expect;
  vouchline::PlacementRules rules = {};
};

inline void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

// Scans `c.text` as the file at `path` and checks each tag's verdict.
inline void check_verdicts(std::string_view path, const PlacementCase& c) {
  const vouchline::FileScan scan =
      vouchline::scan_file(*vouchline::language_for_path(path), c.text, c.rules);
  ASSERT_TRUE(scan.judged);
  ASSERT_EQ(scan.verdicts.size(), c.expect.size()) << c.text;
  for (std::size_t i = 0; i < c.expect.size(); ++i) {
    SCOPED_TRACE("tag " + std::to_string(i + 1) + " at line " + std::to_string(scan.tags[i].line) +
                 ": " + scan.verdicts[i].message);
    EXPECT_EQ(scan.verdicts[i].in_place, c.expect[i].in_place) << c.text;
    EXPECT_EQ(scan.verdicts[i].message.empty(), c.expect[i].in_place);
    for (std::string_view w : c.expect[i].words) {
      EXPECT_NE(scan.verdicts[i].message.find(w), std::string::npos) << "missing: " << w;
    }
  }
}

// Rules that take a tag in the file's comment banner wherever it stands.
inline constexpr vouchline::PlacementRules kAcceptBanner{.enforce = true,
                                                         .accept_module_banner = true};

// The fixture of a table of placement cases; each language's test names its
// suite after it: `using GoPlacement = Placement;`.
class Placement : public testing::TestWithParam<PlacementCase> {};

inline std::string case_name(const testing::TestParamInfo<PlacementCase>& info) {
  return std::string(info.param.name);
}

}  // namespace test_support
