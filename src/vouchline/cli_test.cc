#include "vouchline/cli.h"

#include <gtest/gtest.h>

#include <vector>

namespace vouchline {
namespace {

std::variant<Invocation, Outcome> parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vouchline");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, CheckWithJsonAndIds) {
  struct Row {
    std::vector<const char*> args;
    bool json;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {{"check"}, false, {}},
      {{"check", "--json"}, true, {}},
      {{"check", "--json", "--ids", "REQ-B-001"}, true, {"REQ-B-001"}},
      {{"check", "--ids", "A,B", "--ids", "C"}, false, {"A", "B", "C"}},
      {{"check", "--ids=A"}, false, {"A"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(
        testing::PrintToString(std::vector<std::string>(row.args.begin(), row.args.end())));
    auto parsed = parse(row.args);
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    EXPECT_EQ(std::get<Invocation>(parsed).json, row.json);
    EXPECT_EQ(std::get<Invocation>(parsed).check.ids, row.ids);
  }
}

TEST(CommandLine, UsageErrorsExitTwoWithAMessageOnStandardError) {
  const std::vector<std::vector<const char*>> rows = {{},
                                                      {"chek"},
                                                      {"check", "--jsn"},
                                                      {"check", "--ids"},
                                                      {"check", "extra"},
                                                      {"check", "--ids", ""}};
  for (const auto& args : rows) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(args.begin(), args.end())));
    auto parsed = parse(args);
    ASSERT_TRUE(std::holds_alternative<Outcome>(parsed));
    const Outcome& o = std::get<Outcome>(parsed);
    EXPECT_EQ(o.exit_code, kExitError);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("usage_error"), std::string::npos) << o.err;
  }
}

TEST(CommandLine, HelpAndVersionPrintToStandardOutput) {
  for (const auto& args :
       std::vector<std::vector<const char*>>{{"--help"}, {"check", "--help"}, {"--version"}}) {
    auto parsed = parse(args);
    ASSERT_TRUE(std::holds_alternative<Outcome>(parsed));
    const Outcome& o = std::get<Outcome>(parsed);
    EXPECT_EQ(o.exit_code, kExitPass);
    EXPECT_NE(o.out.find("vouchline"), std::string::npos) << o.out;
  }
  const Outcome sub = std::get<Outcome>(parse({"check", "--help"}));
  EXPECT_NE(sub.out.find("--ids"), std::string::npos) << sub.out;
}

}  // namespace
}  // namespace vouchline
