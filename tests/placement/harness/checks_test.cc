/*
 * Tests the check helpers by running each check inside failure_of, which catches the thrown
 * Failure so that its exact message and location can be compared. The tests pin the two-sided
 * report layout, JSON comparison, custom and lazy messages, and the value-taking helpers. They
 * also pin the reported line and show that a failing check ends its body.
 */
#include "placement/harness/checks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace placement {
namespace {

// Runs `body` and returns the failure it raised; fails the test when none.
template <class Body>
Failure failure_of(Body body) {
  // Only a Failure is caught; any other exception leaves this helper and fails the test through
  // GoogleTest.
  try {
    body();
  } catch (const Failure& failure) {
    return failure;
  }
  // Reached only when body returned normally; the empty default Failure lets the caller's
  // comparison run and fail against its expected text.
  ADD_FAILURE() << "no failure raised";
  return {};
}

template <class Body>
void expect_passes(Body body) {
  try {
    body();
  } catch (const Failure& failure) {
    ADD_FAILURE() << "unexpected failure: " << failure.message;
  }
}

using Code = std::optional<std::int32_t>;

// Code is an optional, so each side renders as Some(n) or None; a custom message goes between
// 'failed: ' and the two sides.
TEST(Checks, EqualityReportLayout) {
  EXPECT_EQ(failure_of([] { check_eq(Code(1), Code(0)); }).message,
            "assertion `left == right` failed\n  left: Some(1)\n right: Some(0)");
  EXPECT_EQ(failure_of([] { check_eq(Code(), Code(0), "msg {}", std::string("out")); }).message,
            "assertion `left == right` failed: msg out\n  left: None\n right: Some(0)");
  // A custom message that formats to nothing still adds ": ".
  EXPECT_EQ(failure_of([] { check_eq(Code(2), Code(1), "{}", std::string()); }).message,
            "assertion `left == right` failed: \n  left: Some(2)\n right: Some(1)");
  // A size_t of 2 against an int of 1 compares by value through std::cmp_equal, and both sides
  // print as bare numbers.
  EXPECT_EQ(
      failure_of([] { check_eq(std::size_t{2}, 1, "one finding per displaced tag"); }).message,
      "assertion `left == right` failed: one finding per displaced tag\n  left: 2\n right: 1");
  const std::vector<std::string_view> codes = {"uncovered", "misplaced_tag"};
  EXPECT_EQ(
      failure_of([&] { check_eq(codes, std::vector<std::string_view>{"misplaced_tag"}); }).message,
      "assertion `left == right` failed\n  left: [\"uncovered\", \"misplaced_tag\"]\n right: "
      "[\"misplaced_tag\"]");
}

TEST(Checks, InequalityReportLayout) {
  EXPECT_EQ(failure_of([] { check_ne(Code(0), Code(0)); }).message,
            "assertion `left != right` failed\n  left: Some(0)\n right: Some(0)");
  EXPECT_EQ(failure_of([] { check_ne(3, 3, "same {}", 3); }).message,
            "assertion `left != right` failed: same 3\n  left: 3\n right: 3");
  expect_passes([] { check_ne(Code(), Code(0)); });
  expect_passes([] { check_ne(Code(2), Code(0)); });
}

// A JSON side equals only a value of the matching JSON kind: integer 6 does not match 6.0 or the
// text "6", and true does not match the text "true". The JSON side prints in the typed JSON form
// and the other side in plain debug form.
TEST(Checks, JsonSidesFollowTheValueRules) {
  const auto finding = nlohmann::json::parse(
      R"({"stage": "doc", "line": 6, "float": 6.0, "text": "6", "flag": true, "flag_text": "true"})");
  expect_passes([&] { check_eq(member(finding, "stage"), "doc"); });
  expect_passes([&] { check_eq(member(finding, "line"), 6); });
  expect_passes([&] { check_eq(member(finding, "flag"), true); });
  EXPECT_EQ(failure_of([&] { check_eq(member(finding, "stage"), "unit"); }).message,
            "assertion `left == right` failed\n  left: String(\"doc\")\n right: \"unit\"");
  // The absent member prints as Null and never equals 6.
  EXPECT_EQ(failure_of([&] { check_eq(member(finding, "missing"), 6); }).message,
            "assertion `left == right` failed\n  left: Null\n right: 6");
  EXPECT_EQ(failure_of([&] { check_eq(member(finding, "float"), 6); }).message,
            "assertion `left == right` failed\n  left: Number(6.0)\n right: 6");
  EXPECT_EQ(failure_of([&] { check_eq(member(finding, "text"), 6); }).message,
            "assertion `left == right` failed\n  left: String(\"6\")\n right: 6");
  EXPECT_EQ(failure_of([&] { check_eq(member(finding, "flag_text"), true, "c"); }).message,
            "assertion `left == right` failed: c\n  left: String(\"true\")\n right: true");
}

TEST(Checks, ConditionForms) {
  // check adds no prefix and formats the argument as given, so its newline stays raw rather than
  // escaped.
  EXPECT_EQ(failure_of([] { check(false, "expected the unjudged note: {}", "out\n"); }).message,
            "expected the unjudged note: out\n");
  EXPECT_EQ(failure_of([] { check(false, "the note is human-output only, not JSON"); }).message,
            "the note is human-output only, not JSON");
  EXPECT_EQ(failure_of([] { check_condition(false, "run.misplaced().is_empty()"); }).message,
            "assertion failed: run.misplaced().is_empty()");
  expect_passes([] { check(true, "never {}", 1); });
  expect_passes([] { check_condition(true, "x"); });
}

TEST(Checks, LazyMessageIsBuiltOnlyOnFailure) {
  int built = 0;
  // built counts calls to the message maker: the passing check leaves it at 0 and the failing one
  // raises it to 1, giving 'built 1'.
  expect_passes([&] { check_lazy(true, [&] { return std::to_string(++built); }); });
  EXPECT_EQ(built, 0);
  EXPECT_EQ(failure_of([&] {
              check_lazy(false, [&] { return "built " + std::to_string(++built); });
            }).message,
            "built 1");
}

// Problem has no built-in debug form; the debug_value beside it is found by argument-dependent
// lookup when take_ok prints the error.
struct Problem {
  int code;
};
std::string debug_value(const Problem& p) {
  return "Problem(" + std::to_string(p.code) + ")";
}

TEST(Checks, TakingValuesOutOfOutcomes) {
  using Outcome = std::variant<int, Problem>;
  // A custom text replaces the standard one before ': ', while take_some's custom text stands
  // alone with nothing appended.
  EXPECT_EQ(take_ok(Outcome(4)), 4);
  EXPECT_EQ(failure_of([] { take_ok(Outcome(Problem{7})); }).message,
            "unexpected error result: Problem(7)");
  EXPECT_EQ(failure_of([] { take_ok(Outcome(Problem{7}), "making the directory"); }).message,
            "making the directory: Problem(7)");
  EXPECT_EQ(take_some(std::optional<int>(3)), 3);
  EXPECT_EQ(failure_of([] { take_some(std::optional<int>()); }).message, "missing value");
  EXPECT_EQ(failure_of([] { take_some(std::optional<int>(), "findings array"); }).message,
            "findings array");
}

TEST(Checks, FailureCarriesTheLineOfTheCheck) {
  // Each expected line is read one line before its check, so __LINE__ + 1 is the check's line; the
  // location comes from the default source_location argument or from the Message built at the
  // call, and both are on that line.
  const int line_eq = __LINE__ + 1;
  const Failure eq = failure_of([] { check_eq(1, 2); });
  const int line_msg = __LINE__ + 1;
  const Failure msg = failure_of([] { check(false, "m {}", 1); });
  const int line_cond = __LINE__ + 1;
  const Failure cond = failure_of([] { check_condition(false, "c"); });
  for (const auto& [failure, line] :
       {std::pair{eq, line_eq}, std::pair{msg, line_msg}, std::pair{cond, line_cond}}) {
    EXPECT_EQ(failure.where.line(), static_cast<std::uint_least32_t>(line)) << failure.message;
    EXPECT_TRUE(std::string_view(failure.where.file_name()).ends_with("checks_test.cc"));
    EXPECT_GT(failure.where.column(), 0u);
  }
}

// The failing check throws, so the second increment never runs and reached stays at 1.
TEST(Checks, LaterChecksDoNotRun) {
  int reached = 0;
  failure_of([&] {
    check_eq(1, 1);
    ++reached;
    check_eq(1, 2);
    ++reached;
  });
  EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace placement
