// run_check, run_direct and the two queries against the fake checker.
#include "placement/runs/runs.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "placement/fake_checker/fake_env.h"
#include "placement/harness/failure.h"
#include "placement/harness/render.h"
#include "placement/runs/checker.h"
#include "placement/scratch/scratch.h"

namespace placement {
namespace {

using testing_fake::FakeEnv;
using Code = std::optional<std::int32_t>;

// Runs body and returns the message of the Failure it raises; with none raised it records a test
// failure and returns an empty string, so the caller's comparison fails too.
template <class Body>
std::string failure_message(Body body) {
  try {
    body();
  } catch (const Failure& failure) {
    return failure.message;
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

class Runs : public ::testing::Test {
 protected:
  // Each test gets a fresh scratch project as the checker's working directory.
  std::filesystem::path project = scratch_project();
};

TEST_F(Runs, TheBuildPointsTheSuiteAtTheFakeChecker) {
  EXPECT_EQ(CHECKER_EXE, PLACEMENT_FAKE_CHECKER);
  // launch changes the child's directory to the project before running the program, so a relative
  // path would be looked up there.
  EXPECT_TRUE(std::filesystem::path(CHECKER_EXE).is_absolute());
}

TEST_F(Runs, AReportWithExitOneIsARunNotAFailure) {
  // The child inherits this process's environment, which is how these variables reach the fake
  // checker.
  const FakeEnv env({{"FAKE_JSON_STDOUT", "{\"findings\": [{\"code\": \"misplaced_tag\"}]}\n"},
                     {"FAKE_JSON_EXIT", "1"},
                     {"FAKE_STDERR", "warning: whatever\n"}});
  const CheckRun run = run_check(project);
  // A report with exit code 1 is still returned; stdout_text keeps the raw text while report
  // compares in compact form.
  EXPECT_EQ(run.exit_code, Code(1));
  EXPECT_EQ(run.stdout_text, "{\"findings\": [{\"code\": \"misplaced_tag\"}]}\n");
  EXPECT_EQ(plain_json(run.report), R"({"findings":[{"code":"misplaced_tag"}]})");
}

TEST_F(Runs, ArgumentListsAndWorkingDirectory) {
  const FakeEnv env({{"FAKE_MODE", "echo"}});
  const CheckRun plain = run_check(project);
  EXPECT_EQ(debug(plain.report["args"]), R"(Array [String("check"), String("--json")])");
  EXPECT_EQ(plain.report["cwd"], project.string());
  // Standard input is /dev/null, so the checker finds it already at its end.
  EXPECT_EQ(plain.report["stdin_at_end"], true);
  const CheckRun scoped = run_check(project, {"--ids", "REQ-B-001"});
  EXPECT_EQ(plain_json(scoped.report["args"]), R"(["check","--json","--ids","REQ-B-001"])");
  const DirectRun human = run_direct(project, {"check"});
  EXPECT_NE(human.stdout_text.find(R"("args": ["check"])"), std::string::npos) << human.stdout_text;
  // An empty list launches the checker with no arguments at all, not even "check".
  const DirectRun none = run_direct(project, {});
  EXPECT_NE(none.stdout_text.find(R"("args": [])"), std::string::npos) << none.stdout_text;
}

struct NotJsonCase {
  std::string_view name;
  std::string stdout_text;
  std::string stderr_text;
  std::string message;
};

// Each message names the parser's error, then the raw stdout and the lossily decoded stderr; the
// lone 0xFF byte in the last case shows up as U+FFFD.
TEST_F(Runs, OutputThatIsNotOneDocumentFailsTheCase) {
  const NotJsonCase cases[] = {
      {"empty", "", "",
       "check --json did not produce JSON (EOF while parsing a value at line 1 column 0): stdout= "
       "stderr="},
      {"stderr only", "", "error: manifest_error\n",
       "check --json did not produce JSON (EOF while parsing a value at line 1 column 0): stdout= "
       "stderr=error: manifest_error\n"},
      {"trailing line", "{\"findings\": []}\nsummary\n", "",
       "check --json did not produce JSON (trailing characters at line 2 column 1): "
       "stdout={\"findings\": []}\nsummary\n stderr="},
      {"plain text", "all good \"quoted\"\n", "\xFF",
       "check --json did not produce JSON (expected value at line 1 column 1): stdout=all good "
       "\"quoted\"\n stderr=\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FakeEnv env({{"FAKE_JSON_STDOUT", c.stdout_text}, {"FAKE_STDERR", c.stderr_text}});
    EXPECT_EQ(failure_message([&] { run_check(project, {"--ids", "X"}); }), c.message);
  }
}

TEST_F(Runs, ALineFeedAfterTheReportIsAccepted) {
  // Leading spaces and trailing line feeds are whitespace around the single document, unlike the
  // "summary" line in the case above.
  const FakeEnv env({{"FAKE_JSON_STDOUT", " {\"findings\": []}\n\n"}});
  EXPECT_TRUE(run_check(project).misplaced().empty());
}

TEST_F(Runs, InvalidUtf8BecomesReplacementCharacters) {
  const FakeEnv env({{"FAKE_JSON_STDOUT", "{\"findings\": [], \"m\": \"a\xC3(b\xFF\"}"},
                     {"FAKE_PLAIN_STDOUT", "x\xE2\x80y"},
                     {"FAKE_STDERR", "\xF0\x9F"}});
  const CheckRun run = run_check(project);
  // Each broken sequence becomes one U+FFFD and the byte after it, such as "(", is kept.
  EXPECT_EQ(run.stdout_text, "{\"findings\": [], \"m\": \"a\xEF\xBF\xBD(b\xEF\xBF\xBD\"}");
  EXPECT_EQ(run.report["m"], "a\xEF\xBF\xBD(b\xEF\xBF\xBD");
  const DirectRun direct = run_direct(project, {"check"});
  EXPECT_EQ(direct.stdout_text, "x\xEF\xBF\xBDy");
  EXPECT_EQ(direct.stderr_text, "\xEF\xBF\xBD");
}

TEST_F(Runs, DirectRunsJudgeNothing) {
  const FakeEnv env({{"FAKE_PLAIN_STDOUT", "src/lib.rs:1 misplaced_tag\n"},
                     {"FAKE_PLAIN_EXIT", "1"},
                     {"FAKE_STDERR", "note\n"}});
  const DirectRun run = run_direct(project, {"check"});
  EXPECT_EQ(run.exit_code, Code(1));
  EXPECT_EQ(run.stdout_text, "src/lib.rs:1 misplaced_tag\n");
  EXPECT_EQ(run.stderr_text, "note\n");
  // run_direct does not judge an exit code of 2 or an empty stdout; both come back as they are.
  const FakeEnv stderr_only({{"FAKE_STDERR", "error: manifest_error\n"}, {"FAKE_JSON_EXIT", "2"}});
  const DirectRun failed = run_direct(project, {"check", "--json"});
  EXPECT_EQ(failed.exit_code, Code(2));
  EXPECT_EQ(failed.stdout_text, "");
  EXPECT_EQ(failed.stderr_text, "error: manifest_error\n");
}

TEST_F(Runs, SignalDeathGivesNoExitCode) {
  const FakeEnv env({{"FAKE_MODE", "signal"}});
  // launch sets exit_code only for a normal exit, so a death by signal leaves it empty.
  EXPECT_EQ(run_direct(project, {"check"}).exit_code, std::nullopt);
  EXPECT_EQ(debug(run_direct(project, {"check"}).exit_code), "None");
}

TEST_F(Runs, AStuckCheckerFailsWithinTheBound) {
  const FakeEnv env({{"FAKE_MODE", "sleep"}});
  const std::string expected = "run binary: the checker did not finish within " +
                               std::to_string(CHECKER_TIMEOUT.count()) + " s and was killed";
  // launch kills the stuck checker's process group at the bound, and the message states
  // CHECKER_TIMEOUT in seconds.
  EXPECT_EQ(failure_message([&] { run_check(project); }), expected);
}

TEST_F(Runs, LargeOutputOnBothStreams) {
  // launch reads both pipes within one poll loop, so a full pipe on one stream does not stall the
  // child while the other is being read.
  const FakeEnv env({{"FAKE_MODE", "flood"}, {"FAKE_FLOOD_BYTES", "1000000"}});
  const CheckRun run = run_check(project);
  EXPECT_EQ(run.report["pad"].get<std::string>().size(), 1000000u);
}

struct QueryCase {
  std::string_view name;
  std::string report;
  std::string misplaced;  // debug form, or the failure message
  std::string codes;      // debug form, or the failure message
};

// misplaced skips whatever does not match exactly, while codes fails on any code that is not a
// string; both fail when "findings" is not an array, each with its own message.
TEST_F(Runs, MisplacedAndCodesDifferInStrictness) {
  const QueryCase cases[] = {
      {"empty", R"({"findings": []})", "[]", "[]"},
      {"three codes",
       R"({"findings": [{"code": "misplaced_tag", "line": 1}, {"code": "uncovered"}, {"code": "misplaced_tag", "line": 5}]})",
       R"([Object {"code": String("misplaced_tag"), "line": Number(1)}, Object {"code": String("misplaced_tag"), "line": Number(5)}])",
       R"(["misplaced_tag", "uncovered", "misplaced_tag"])"},
      {"numeric code", R"({"findings": [{"code": 3}, {"code": "misplaced_tag"}]})",
       R"([Object {"code": String("misplaced_tag")}])", "missing value"},
      {"element not an object", R"({"findings": ["misplaced_tag", null]})", "[]", "missing value"},
      {"code in other case", R"({"findings": [{"code": "Misplaced_Tag"}]})", "[]",
       R"(["Misplaced_Tag"])"},
      {"no findings", R"({"requirements": []})", "findings array", "missing value"},
      {"findings an object", R"({"findings": {"code": "misplaced_tag"}})", "findings array",
       "missing value"},
      {"report an array", R"([{"code": "misplaced_tag"}])", "findings array", "missing value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FakeEnv env({{"FAKE_JSON_STDOUT", c.report}});
    const CheckRun run = run_check(project);
    std::string misplaced;
    try {
      // Each query is caught separately so that one failing does not hide the other's result.
      misplaced = debug(run.misplaced());
    } catch (const Failure& failure) {
      misplaced = failure.message;
    }
    std::string codes;
    try {
      codes = debug(run.codes());
    } catch (const Failure& failure) {
      codes = failure.message;
    }
    EXPECT_EQ(misplaced, c.misplaced);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(Runs, QueriesWalkTheReportAfreshEachCall) {
  const FakeEnv env({{"FAKE_JSON_STDOUT", R"({"findings": [{"code": "misplaced_tag"}]})"}});
  CheckRun run = run_check(project);
  EXPECT_EQ(run.misplaced().size(), 1u);
  // Editing report in place shows that the queries keep no cached findings; the push_back may move
  // elements, so earlier query results are not reused after it.
  run.report["findings"].push_back({{"code", "misplaced_tag"}});
  EXPECT_EQ(run.misplaced().size(), 2u);
  EXPECT_EQ(run.codes().size(), 2u);
}

}  // namespace
}  // namespace placement
