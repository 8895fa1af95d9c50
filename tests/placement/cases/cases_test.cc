// Every case body against the fake checker: each passes when the fake
// behaves, and each check fails with its exact message when the fake
// misbehaves in the way that check exists to catch.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "placement/fake_checker/fake_env.h"
#include "placement/harness/registry.h"
#include "placement/harness/render.h"
#include "placement/scratch/scratch.h"

namespace placement {
namespace {

using nlohmann::json;
using testing_fake::FakeEnv;

// What the fake checker answers.
struct Fake {
  // The default answer is an empty findings report with exit 0. Judging by the argument table and
  // the kHuman and kUnjudged answers, the json pair answers a case's check --json runs and the
  // plain pair its other runs; stderr_text is shared by both.
  std::string json_stdout = R"({"findings":[]})";
  int json_exit = 0;
  std::string plain_stdout;
  int plain_exit = 0;
  std::string stderr_text;
};

// Cases are looked up by exact name. A table row naming a case the registry lacks throws
// logic_error rather than being skipped.
const CaseEntry& entry_named(std::string_view name) {
  const auto found = std::find_if(kCaseRegistry.begin(), kCaseRegistry.end(),
                                  [&](const CaseEntry& e) { return e.name == name; });
  if (found == kCaseRegistry.end()) throw std::logic_error("no case " + std::string(name));
  return *found;
}

std::optional<Failure> run_against(const CaseEntry& entry, const Fake& fake,
                                   const std::string& log = "") {
  // env stays alive while run_case_body runs the case, so the fake sees these values. The result
  // is the case's Failure, or nothing when every check held.
  const FakeEnv env({{"FAKE_JSON_STDOUT", fake.json_stdout},
                     {"FAKE_JSON_EXIT", std::to_string(fake.json_exit)},
                     {"FAKE_PLAIN_STDOUT", fake.plain_stdout},
                     {"FAKE_PLAIN_EXIT", std::to_string(fake.plain_exit)},
                     {"FAKE_STDERR", fake.stderr_text},
                     {"FAKE_LOG", log}});
  return run_case_body(entry.body);
}

std::string slurp(const std::filesystem::path& path) {
  // Binary mode returns the bytes as written, line endings included, which the byte-for-byte
  // manifest comparison relies on.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One line of the fake's log: the directory it ran in and its arguments.
struct LoggedRun {
  std::string cwd;
  std::string args;
};

std::vector<LoggedRun> logged_runs(const std::filesystem::path& log) {
  std::vector<LoggedRun> runs;
  std::istringstream lines(slurp(log));
  for (std::string line; std::getline(lines, line);) {
    // Each line is split at its first tab: "/tmp/p\tcheck --json" gives cwd "/tmp/p" and args
    // "check --json". A line without a tab becomes all cwd with empty args. Runs keep their log
    // order.
    const auto tab = line.find('\t');
    runs.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return runs;
}

json misplaced_finding(std::string_view stage, std::string_view path, int line,
                       std::string_view message) {
  // The code, criterion, severity and requirement are fixed; stage, path, line and message vary
  // per case.
  return {{"code", "misplaced_tag"},
          {"criterion", "tag-placement"},
          {"severity", "must"},
          {"requirementId", "REQ-A-001"},
          {"stage", stage},
          {"path", path},
          {"line", line},
          {"message", message}};
}

std::string report(const json& findings, const json& requirements = json::array()) {
  // Requirements default to an empty array, so reports without them still carry the key.
  return json{{"findings", findings}, {"requirements", requirements}}.dump();
}

// These strings must equal the registry's case names, because entry_named and correct match on
// them.
constexpr std::string_view kAllFour = "correctly_placed_tags_for_all_four_stages_exit_zero";
constexpr std::string_view kDocHeader = "doc_tag_in_a_module_header_stays_green";
constexpr std::string_view kInterposed = "interposed_const_between_tag_and_test_is_misplaced";
constexpr std::string_view kSingle =
    "single_tagged_requirement_with_its_only_tag_displaced_goes_red";
constexpr std::string_view kOneOfMany = "one_displaced_tag_among_many_is_reported_per_tag";
constexpr std::string_view kBanner = "file_top_banner_far_from_any_item_is_misplaced";
constexpr std::string_view kMarkdown = "code_stage_tag_in_markdown_is_misplaced";
constexpr std::string_view kAccept =
    "module_banner_accept_allows_headers_without_disabling_the_rule";
constexpr std::string_view kEnforceOff = "enforce_off_restores_coverage_only_checking";
constexpr std::string_view kInvalid = "an_invalid_placement_setting_is_a_manifest_error";
constexpr std::string_view kScoping = "misplaced_tag_survives_requirement_scoping";
constexpr std::string_view kHuman = "human_output_names_the_file_line_requirement_and_stage";
constexpr std::string_view kUnjudged =
    "a_language_without_a_grammar_is_not_placement_checked_but_the_skip_is_announced";

const json kInterposedFinding =
    misplaced_finding("unit", "src/lib.rs", 1, "tag lands on const CASES, not on a test");
const json kSingleFinding =
    misplaced_finding("unit", "src/lib.rs", 1, "tag lands on const ONLY, not on a test");
const json kDriftedFinding =
    misplaced_finding("unit", "src/b.rs", 5, "tag lands on const DRIFTED, not on a test");
const json kBannerImpl =
    misplaced_finding("impl", "src/lib.rs", 4, "tag ends the comment header, far from any item");
const json kBannerUnit =
    misplaced_finding("unit", "src/lib.rs", 5, "tag ends the comment header, far from any item");
const json kMarkdownUnit =
    misplaced_finding("unit", "docs/design.md", 6, "code-stage tag in a Markdown document");
const json kAcceptDrift =
    misplaced_finding("unit", "src/drift.rs", 1, "tag lands on const CASES, not on a test");
// Only kSingle's answer carries this list, because that case checks that the unit stage still
// scores complete while its tag is misplaced.
const json kCompleteUnit =
    json::array({{{"id", "REQ-A-001"}, {"stages", {{"unit", {{"complete", true}}}}}}});
const std::string kHumanOut =
    "src/lib.rs:1: misplaced_tag REQ-A-001 criterion=tag-placement stage=unit: tag lands on const "
    "CASES\n";
// This is a coverage line followed by the note on files not placement-judged, as kUnjudged's human
// run prints it.
const std::string kUnjudgedNote =
    "coverage: 1 of 1 requirements complete\nnote: 1 tag-carrying file(s) not placement-judged\n";

// The answer of a checker that behaves, for each case.
Fake correct(std::string_view name) {
  // Cases whose JSON run reports misplaced tags and so exits with 1.
  static const std::map<std::string_view, json> kMisplacedAnswers = {
      {kInterposed, json::array({kInterposedFinding})},
      {kSingle, json::array({kSingleFinding})},
      {kOneOfMany, json::array({kDriftedFinding})},
      {kBanner, json::array({kBannerImpl, kBannerUnit})},
      {kMarkdown, json::array({kMarkdownUnit})},
      {kAccept, json::array({kAcceptDrift})},
      {kScoping, json::array({kInterposedFinding})},
  };
  Fake f;
  // Cases in the map get their findings and exit 1. The others fall to their special answers, and
  // kAllFour and kEnforceOff keep the empty default.
  if (const auto found = kMisplacedAnswers.find(name); found != kMisplacedAnswers.end()) {
    f.json_stdout = report(found->second, name == kSingle ? kCompleteUnit : json::array());
    f.json_exit = 1;
  } else if (name == kDocHeader) {
    // A stale_tag finding with exit 0 shows that findings of other codes do not fail the doc
    // header case.
    f.json_stdout = report(json::array({{{"code", "stale_tag"}}}));
  } else if (name == kInvalid) {
    // For the invalid setting, stdout is empty and the exit code is 2. Stderr names the file, line
    // and column, the kind manifest_error and the setting.
    f.json_stdout = "";
    f.json_exit = 2;
    f.stderr_text =
        "vouchline.toml:5:11: manifest_error: placement enforce must be \"on\" or \"off\"\n";
  } else if (name == kHuman) {
    f.plain_stdout = kHumanOut;
    f.plain_exit = 1;
  } else if (name == kUnjudged) {
    f.plain_stdout = kUnjudgedNote;
  }
  return f;
}

TEST(Cases, EveryCasePassesAgainstACorrectChecker) {
  for (const CaseEntry& entry : kCaseRegistry) {
    SCOPED_TRACE(entry.name);
    const auto failure = run_against(entry, correct(entry.name));
    // gtest streams failure->message only when the expectation fails, which is exactly when
    // failure holds a value.
    EXPECT_FALSE(failure.has_value()) << failure->message;
  }
}

// Each case passes the checker exactly the arguments its runs need, in
// order, and runs it in the project it laid out.
TEST(Cases, ArgumentListsOfEveryRun) {
  // Only kScoping narrows its run, with --ids REQ-B-001, even though its expected finding concerns
  // REQ-A-001. Only kUnjudged runs twice, JSON first and then human.
  const std::map<std::string_view, std::vector<std::string>> expected_args = {
      {kAllFour, {"check --json"}},
      {kDocHeader, {"check --json"}},
      {kInterposed, {"check --json"}},
      {kSingle, {"check --json"}},
      {kOneOfMany, {"check --json"}},
      {kBanner, {"check --json"}},
      {kMarkdown, {"check --json"}},
      {kAccept, {"check --json"}},
      {kEnforceOff, {"check --json"}},
      {kInvalid, {"check --json"}},
      {kScoping, {"check --json --ids REQ-B-001"}},
      {kHuman, {"check"}},
      {kUnjudged, {"check --json", "check"}},
  };
  const std::filesystem::path log = scratch_project() / "runs.log";
  for (const CaseEntry& entry : kCaseRegistry) {
    SCOPED_TRACE(entry.name);
    // The log is removed before each case, so it holds only that case's runs.
    std::filesystem::remove(log);
    const auto failure = run_against(entry, correct(entry.name), log.string());
    ASSERT_FALSE(failure.has_value()) << failure->message;
    const std::vector<LoggedRun> runs = logged_runs(log);
    std::vector<std::string> args;
    for (const LoggedRun& run : runs) {
      args.push_back(run.args);
      // All runs of one case happen in one directory, and that directory must hold the manifest
      // the case wrote.
      EXPECT_EQ(run.cwd, runs[0].cwd);
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(run.cwd) / "vouchline.toml"));
    }
    EXPECT_EQ(args, expected_args.at(entry.name));
  }
}

// Fixture sizes in bytes, and the manifest where it comes from the template.
struct Layout {
  std::string_view name;
  // Keys are paths relative to the project. When manifest is empty, the case writes its own
  // manifest, and its size is listed among these entries.
  std::map<std::string, std::size_t> sizes;
  std::string manifest;
};

TEST(Cases, FixturesAreWrittenByteForByte) {
  // Each size is the byte length of the fixture text. For kMarkdown, the design document's lines
  // of 26, 9, 1, 7, 1, 27 and 12 bytes add up to 83. The banner file written in
  // banners_and_markdown adds up to 173.
  const Layout layouts[] = {
      {kHuman, {{"src/lib.rs", 96}}, manifest_text("[\"unit\"]", "")},
      {kUnjudged, {{"vouchline.toml", 98}, {"specs/Model.tla", 50}}, ""},
      {kBanner, {{"src/lib.rs", 173}}, manifest_text("[\"impl\", \"unit\"]", "")},
      {kMarkdown, {{"docs/design.md", 83}}, manifest_text("[\"doc\", \"unit\"]", "")},
      {kAccept,
       {{"src/banner.rs", 71}, {"src/drift.rs", 96}},
       manifest_text("[\"impl\", \"unit\"]", "[placement]\nmodule_banner = \"accept\"\n")},
      {kEnforceOff,
       {{"src/lib.rs", 96}},
       manifest_text("[\"unit\"]", "[placement]\nenforce = \"off\"\n")},
      {kInvalid,
       {{"src/lib.rs", 39}},
       manifest_text("[\"unit\"]", "[placement]\nenforce = \"maybe\"\n")},
      {kScoping, {{"vouchline.toml", 157}, {"src/lib.rs", 132}}, ""},
      {kAllFour,
       {{"docs/login.md", 57},
        {"src/auth.rs", 122},
        {"src/auth_tests.rs", 96},
        {"tests/login_e2e.rs", 72}},
       manifest_text("[\"doc\", \"impl\", \"unit\", \"int\"]", "")},
      {kDocHeader, {{"src/lib.rs", 94}}, manifest_text("[\"doc\"]", "")},
      {kInterposed, {{"src/lib.rs", 102}}, manifest_text("[\"unit\"]", "")},
      {kSingle, {{"src/lib.rs", 94}}, manifest_text("[\"unit\"]", "")},
      {kOneOfMany, {{"src/a.rs", 83}, {"src/b.rs", 139}}, manifest_text("[\"unit\"]", "")},
  };
  const std::filesystem::path log = scratch_project() / "runs.log";
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::filesystem::remove(log);
    const auto failure = run_against(entry_named(layout.name), correct(layout.name), log.string());
    ASSERT_FALSE(failure.has_value()) << failure->message;
    const std::vector<LoggedRun> runs = logged_runs(log);
    ASSERT_FALSE(runs.empty());
    // The first run's directory is taken as the case's project; the ASSERT above guarantees there
    // is one.
    const std::string project = runs[0].cwd;
    std::map<std::string, std::size_t> found;
    // Every regular file is recorded, so an extra or missing file fails the comparison as surely
    // as a wrong size.
    for (const auto& file : std::filesystem::recursive_directory_iterator(project)) {
      if (!file.is_regular_file()) continue;
      found[std::filesystem::relative(file.path(), project).string()] = file.file_size();
    }
    std::map<std::string, std::size_t> expected = layout.sizes;
    // A templated manifest is counted here and also compared byte for byte below.
    if (!layout.manifest.empty()) expected["vouchline.toml"] = layout.manifest.size();
    EXPECT_EQ(found, expected);
    if (!layout.manifest.empty()) {
      EXPECT_EQ(slurp(std::filesystem::path(project) / "vouchline.toml"), layout.manifest);
    }
  }
}

struct FaultCase {
  std::string_view name;
  std::string fault;
  Fake fake;
  std::string message;
};

// eq_failed(std::nullopt, "2", "1") gives "assertion `left == right` failed\n  left: 2\n right:
// 1". A custom message follows "failed" after ": ", and op "!=" builds the inequality form.
std::string eq_failed(std::optional<std::string> custom, std::string_view left,
                      std::string_view right, std::string_view op = "==") {
  std::string out = "assertion `left " + std::string(op) + " right` failed";
  if (custom) out += ": " + *custom;
  return out + "\n  left: " + std::string(left) + "\n right: " + std::string(right);
}

// `correct(name)` with its single misplaced finding's `key` set to `value`,
// or removed when `value` is discarded.
Fake with_finding_field(std::string_view name, const std::string& key, const json& value) {
  // Only findings[0] is changed, so the case's correct answer must hold at least one finding.
  Fake f = correct(name);
  json r = json::parse(f.json_stdout);
  // A discarded value marks the key for removal, so a field can be dropped as well as set wrongly.
  if (value.is_discarded()) {
    r["findings"][0].erase(key);
  } else {
    r["findings"][0][key] = value;
  }
  f.json_stdout = r.dump();
  return f;
}

Fake with_json(std::string_view name, std::string json_stdout, int exit_code) {
  Fake f = correct(name);
  f.json_stdout = std::move(json_stdout);
  f.json_exit = exit_code;
  return f;
}

std::vector<FaultCase> fault_table() {
  std::vector<FaultCase> rows;
  const json gone = json::value_t::discarded;
  // field_row expects an equality failure. Its left side is the harness's rendering of the altered
  // value, such as Number(0), and its right side is the expected value.
  const auto field_row = [&](std::string_view name, const std::string& key, const json& value,
                             const std::string& left, const std::string& right) {
    rows.push_back({name, key + " = " + value.dump(), with_finding_field(name, key, value),
                    eq_failed(std::nullopt, left, right)});
  };
  // exit_row changes only the JSON exit code. The expected custom message is the case's prefix
  // followed by its JSON stdout, and the code is rendered as Some(code).
  const auto exit_row = [&](std::string_view name, int code, std::string_view prefix,
                            std::string_view expected) {
    Fake f = correct(name);
    f.json_exit = code;
    rows.push_back({name, "exit " + std::to_string(code), f,
                    eq_failed(std::string(prefix) + f.json_stdout,
                              "Some(" + std::to_string(code) + ")", expected)});
  };

  // Well-placed tags.
  exit_row(kAllFour, 1, "well-placed tags must not fail check: ", "Some(0)");
  // The failure lists every finding's code in order, so an uncovered finding fails this case as
  // surely as a misplaced one.
  rows.push_back(
      {kAllFour, "findings on exit 0",
       with_json(kAllFour, report(json::array({{{"code", "uncovered"}}, kInterposedFinding})), 0),
       "expected no findings, got [\"uncovered\", \"misplaced_tag\"]"});
  // A non-string code fails with "missing value", as any absent or non-string text field does.
  rows.push_back({kAllFour, "code not a string",
                  with_json(kAllFour, R"({"findings":[{"code":7}]})", 0), "missing value"});
  // Stdout that is not JSON fails with the parse position and both streams; stderr is empty here.
  rows.push_back({kAllFour, "no JSON", with_json(kAllFour, "ok\n", 0),
                  "check --json did not produce JSON (expected value at line 1 column 1): "
                  "stdout=ok\n stderr="});
  exit_row(kDocHeader, 2, "", "Some(0)");
  rows.push_back({kDocHeader, "header tag reported",
                  with_json(kDocHeader, report(json::array({kInterposedFinding})), 0),
                  "assertion failed: run.misplaced().is_empty()"});
  rows.push_back({kDocHeader, "no findings array",
                  with_json(kDocHeader, R"({"requirements":[]})", 0), "findings array"});

  // Displaced tags.
  exit_row(kInterposed, 0, "displaced tag must fail: ", "Some(1)");
  rows.push_back(
      {kInterposed, "two findings",
       with_json(kInterposed, report(json::array({kInterposedFinding, kInterposedFinding})), 1),
       eq_failed("one finding per displaced tag", "2", "1")});
  field_row(kInterposed, "requirementId", "req-a-001", R"(String("req-a-001"))", R"("REQ-A-001")");
  field_row(kInterposed, "stage", "Unit", R"(String("Unit"))", R"("unit")");
  field_row(kInterposed, "path", "src\\lib.rs", R"(String("src\\lib.rs"))", R"("src/lib.rs")");
  // The line must be the integer 1. The values 0, "1", 1.0 and an absent line are each rejected,
  // the last rendered as Null.
  field_row(kInterposed, "line", 0, "Number(0)", "1");
  field_row(kInterposed, "line", "1", R"(String("1"))", "1");
  field_row(kInterposed, "line", 1.0, "Number(1.0)", "1");
  field_row(kInterposed, "line", gone, "Null", "1");
  field_row(kInterposed, "criterion", "placement", R"(String("placement"))", R"("tag-placement")");
  field_row(kInterposed, "severity", "should", R"(String("should"))", R"("must")");
  // Absent and numeric messages fail when the text is read. A lower-case const name fails the
  // content check, so that check is case-sensitive.
  rows.push_back({kInterposed, "message missing", with_finding_field(kInterposed, "message", gone),
                  "missing value"});
  rows.push_back({kInterposed, "message a number", with_finding_field(kInterposed, "message", 3),
                  "missing value"});
  rows.push_back({kInterposed, "message in lower case",
                  with_finding_field(kInterposed, "message", "tag lands on const cases"),
                  "the message must name what the tag landed on: tag lands on const cases"});

  exit_row(kSingle, 0, "", "Some(1)");
  // Comparing the list of codes catches the extra finding. The custom message says why placement
  // must be the only one.
  rows.push_back(
      {kSingle, "also uncovered",
       with_json(kSingle,
                 report(json::array({kSingleFinding, {{"code", "uncovered_requirement"}}}),
                        kCompleteUnit),
                 1),
       eq_failed("coverage is satisfied; placement is the only finding",
                 R"(["misplaced_tag", "uncovered_requirement"])", R"(["misplaced_tag"])")});
  const std::string complete_message =
      "the stage still scores complete \xE2\x80\x94 that is the point";
  // The requirements report false, the string "true", or nothing about the unit stage; these
  // render as Bool(false), String("true") and Null. Only the boolean true passes.
  for (const auto& [label, requirements, left] :
       std::vector<std::tuple<std::string, json, std::string>>{
           {"complete false", json::array({{{"stages", {{"unit", {{"complete", false}}}}}}}),
            "Bool(false)"},
           {"complete \"true\"", json::array({{{"stages", {{"unit", {{"complete", "true"}}}}}}}),
            R"(String("true"))"},
           {"no requirements", json::array(), "Null"},
       }) {
    rows.push_back({kSingle, label,
                    with_json(kSingle, report(json::array({kSingleFinding}), requirements), 1),
                    eq_failed(complete_message, left, "true")});
  }

  exit_row(kOneOfMany, 0, "", "Some(1)");
  {
    // Three well-placed tags reported along with the drifted one fail the count of one. The
    // expected message lists all four through debug.
    const json all = json::array({misplaced_finding("unit", "src/a.rs", 1, "x"),
                                  misplaced_finding("unit", "src/a.rs", 5, "x"),
                                  misplaced_finding("unit", "src/b.rs", 1, "x"), kDriftedFinding});
    std::vector<std::reference_wrapper<const json>> listed(all.begin(), all.end());
    rows.push_back({kOneOfMany, "all four reported", with_json(kOneOfMany, report(all), 1),
                    eq_failed("exactly the drifted tag, not the three good ones: " + debug(listed),
                              "4", "1")});
  }
  field_row(kOneOfMany, "path", "src/a.rs", R"(String("src/a.rs"))", R"("src/b.rs")");
  field_row(kOneOfMany, "line", 4, "Number(4)", "5");

  // Banners and Markdown.
  rows.push_back({kBanner, "banner accepted by default",
                  with_json(kBanner, report(json::array()), 0),
                  eq_failed(report(json::array()), "Some(0)", "Some(1)")});
  {
    // A repeated unit finding makes three, which fails the size check with the full listing.
    const json three = json::array({kBannerImpl, kBannerUnit, kBannerUnit});
    std::vector<std::reference_wrapper<const json>> listed(three.begin(), three.end());
    rows.push_back({kBanner, "three findings", with_json(kBanner, report(three), 1),
                    eq_failed("both banner tags are reported: " + debug(listed), "3", "2")});
  }
  // Two impl findings keep the count at two but fail the stage membership check.
  rows.push_back({kBanner, "same stage twice",
                  with_json(kBanner, report(json::array({kBannerImpl, kBannerImpl})), 1),
                  "assertion failed: stages.contains(&\"impl\") && stages.contains(&\"unit\")"});
  {
    json second = kBannerUnit;
    second.erase("stage");
    rows.push_back({kBanner, "stage missing",
                    with_json(kBanner, report(json::array({kBannerImpl, second})), 1),
                    "missing value"});
    json capital = kBannerUnit;
    capital["message"] = "tag ends the Comment Header";
    // The check wants the phrase in lower case, so "Comment Header" fails, and the failure shows
    // the message as JSON text.
    rows.push_back({kBanner, "second message capitalised",
                    with_json(kBanner, report(json::array({kBannerImpl, capital})), 1),
                    "banner reason should name the header: \"tag ends the Comment Header\""});
    json quoted = kBannerImpl;
    quoted["message"] = "the \"banner\"\n";
    // Quotes and the newline appear escaped in the expected text, as plain_json renders them.
    rows.push_back({kBanner, "message shown as JSON text",
                    with_json(kBanner, report(json::array({quoted, kBannerUnit})), 1),
                    "banner reason should name the header: \"the \\\"banner\\\"\\n\""});
    json no_message = kBannerImpl;
    no_message.erase("message");
    rows.push_back({kBanner, "message missing",
                    with_json(kBanner, report(json::array({no_message, kBannerUnit})), 1),
                    "missing value"});
  }

  exit_row(kMarkdown, 0, "", "Some(1)");
  {
    const json both =
        json::array({misplaced_finding("doc", "docs/design.md", 1, "x"), kMarkdownUnit});
    std::vector<std::reference_wrapper<const json>> listed(both.begin(), both.end());
    rows.push_back({kMarkdown, "doc tag reported too", with_json(kMarkdown, report(both), 1),
                    eq_failed("only the unit tag: " + debug(listed), "2", "1")});
  }
  field_row(kMarkdown, "stage", "doc", R"(String("doc"))", R"("unit")");
  // As for kInterposed, the line must be the integer 6.
  field_row(kMarkdown, "line", 5, "Number(5)", "6");
  field_row(kMarkdown, "line", "6", R"(String("6"))", "6");
  field_row(kMarkdown, "line", 6.0, "Number(6.0)", "6");
  field_row(kMarkdown, "line", gone, "Null", "6");

  exit_row(kAccept, 0, "", "Some(1)");
  {
    // A banner finding reported despite module_banner = accept fails the count.
    const json both = json::array(
        {misplaced_finding("impl", "src/banner.rs", 2, "comment header"), kAcceptDrift});
    std::vector<std::reference_wrapper<const json>> listed(both.begin(), both.end());
    rows.push_back(
        {kAccept, "setting ignored", with_json(kAccept, report(both), 1),
         eq_failed("the banner is accepted, the drifted tag is not: " + debug(listed), "2", "1")});
  }
  // Backslashes, a leading ./ and an absolute path each fail; only src/drift.rs passes.
  field_row(kAccept, "path", "src\\drift.rs", R"(String("src\\drift.rs"))", R"("src/drift.rs")");
  field_row(kAccept, "path", "./src/drift.rs", R"(String("./src/drift.rs"))", R"("src/drift.rs")");
  field_row(kAccept, "path", "/tmp/p/src/drift.rs", R"(String("/tmp/p/src/drift.rs"))",
            R"("src/drift.rs")");

  // Settings and scoping.
  exit_row(kEnforceOff, 1, "the escape hatch must restore the old behaviour: ", "Some(0)");
  // With enforce off, any misplaced finding fails the case even when the exit code is 0.
  rows.push_back({kEnforceOff, "still misplaced",
                  with_json(kEnforceOff, report(json::array({kInterposedFinding})), 0),
                  "assertion failed: run.misplaced().is_empty()"});

  {
    Fake f = correct(kInvalid);
    f.json_exit = 0;
    // An invalid setting must not exit 0. The failure renders both sides as Some(0) under the !=
    // operator.
    rows.push_back({kInvalid, "exit 0", f, eq_failed(std::nullopt, "Some(0)", "Some(0)", "!=")});
    // Each rejected stderr lacks at least one of manifest_error, placement and enforce, which the
    // correct text carries; the failure quotes the stderr received.
    const auto stderr_row = [&](const std::string& label, const std::string& err) {
      Fake g = correct(kInvalid);
      g.stderr_text = err;
      rows.push_back({kInvalid, label, g, "expected a manifest_error naming the setting: " + err});
    };
    stderr_row("error on stdout only", "");
    stderr_row("kind with a space", "manifest error: placement enforce must be on or off\n");
    stderr_row("key alone", "manifest_error: enforce must be on or off\n");
    stderr_row("kind alone", "manifest_error: bad value \"maybe\"\n");
  }

  exit_row(kScoping, 0, "out-of-scope tag hygiene still fails check: ", "Some(1)");
  // Scoping to REQ-B-001 must keep the misplaced REQ-A-001 tag. Dropping it or adding a second
  // finding fails the count, and the id must match exactly.
  rows.push_back({kScoping, "out-of-scope tag dropped",
                  with_json(kScoping, report(json::array()), 1),
                  eq_failed(std::nullopt, "0", "1")});
  rows.push_back({kScoping, "in-scope tag reported too",
                  with_json(kScoping,
                            report(json::array({kInterposedFinding,
                                                misplaced_finding("impl", "src/lib.rs", 9, "x")})),
                            1),
                  eq_failed(std::nullopt, "2", "1")});
  field_row(kScoping, "requirementId", "req-a-001", R"(String("req-a-001"))", R"("REQ-A-001")");
  field_row(kScoping, "requirementId", " REQ-A-001", R"(String(" REQ-A-001"))", R"("REQ-A-001")");
  field_row(kScoping, "requirementId", gone, "Null", R"("REQ-A-001")");

  // Human report and unjudged files.
  for (int code : {0, 2}) {
    // The human run must exit 1; exit 0 and exit 2 both fail.
    Fake f = correct(kHuman);
    f.plain_exit = code;
    rows.push_back({kHuman, "human exit " + std::to_string(code), f,
                    eq_failed(std::nullopt, "Some(" + std::to_string(code) + ")", "Some(1)")});
  }
  // human_row expects a failure that names one missing piece and quotes stdout. Each row breaks
  // one of misplaced_tag, REQ-A-001, criterion=tag-placement, stage=unit or src/lib.rs:1.
  const auto human_row = [&](const std::string& label, const std::string& out, int exit_code,
                             const std::string& err, std::string_view piece) {
    Fake f = correct(kHuman);
    f.plain_stdout = out;
    f.plain_exit = exit_code;
    f.stderr_text = err;
    rows.push_back(
        {kHuman, label, f, "human finding line must contain " + debug_text(piece) + ": " + out});
  };
  // With the finding only on stderr, stdout is empty and misplaced_tag is the piece named.
  human_row("finding on stderr", "", 1, kHumanOut, "misplaced_tag");
  // This line also lacks criterion and stage, yet only REQ-A-001 is named, so the failure reports
  // the first missing piece.
  human_row("requirement lower case", "src/lib.rs:1 misplaced_tag req-a-001\n", 1, "", "REQ-A-001");
  human_row("criterion spelled otherwise",
            "src/lib.rs:1 misplaced_tag REQ-A-001 criterion=tag_placement stage=unit\n", 1, "",
            "criterion=tag-placement");
  human_row("stage missing", "src/lib.rs:1 misplaced_tag REQ-A-001 criterion=tag-placement\n", 1,
            "", "stage=unit");
  human_row("backslash location",
            "src\\lib.rs:1 misplaced_tag REQ-A-001 criterion=tag-placement stage=unit\n", 1, "",
            "src/lib.rs:1");

  {
    Fake f = correct(kUnjudged);
    f.json_exit = 1;
    // A JSON run exiting 1 fails, with the JSON stdout as the custom message.
    rows.push_back({kUnjudged, "json exit 1", f, eq_failed(f.json_stdout, "Some(1)", "Some(0)")});
    rows.push_back({kUnjudged, "tla tag judged",
                    with_json(kUnjudged, report(json::array({kInterposedFinding})), 0),
                    "assertion failed: run.misplaced().is_empty()"});
    // The note must say "file(s)", give the count 1 and appear on stdout. The empty case puts the
    // correct note on stderr instead, which also fails.
    for (const std::string& out :
         {std::string("note: 1 tag-carrying file not placement-judged\n"),
          std::string("note: 2 tag-carrying file(s) not placement-judged\n"), std::string()}) {
      Fake g = correct(kUnjudged);
      g.plain_stdout = out;
      if (out.empty()) g.stderr_text = kUnjudgedNote;
      rows.push_back(
          {kUnjudged, "note " + debug_text(out), g, "expected the unjudged note: " + out});
    }
    // Both leaks kept here hold placement-judged in the JSON, one as a key and one inside a value,
    // and each fails as a leak.
    for (const std::string& leaked :
         {std::string(R"({"findings":[],"placement-judged":0})"),
          std::string(R"({"findings":[],"summary":"1 tag-carrying file(s) not placement-judged"})"),
          std::string("{\"findings\":[]}\nnot placement-judged\n")}) {
      if (leaked.ends_with("\n")) continue;  // not JSON at all: the reading fails first
      rows.push_back({kUnjudged, "leak " + leaked, with_json(kUnjudged, leaked, 0),
                      "the note is human-output only, not JSON"});
    }
  }
  return rows;
}

TEST(Cases, EachCheckFailsWithItsExactMessage) {
  // ASSERT_TRUE ends the loop at the first row whose fault goes unnoticed.
  for (const FaultCase& row : fault_table()) {
    SCOPED_TRACE(std::string(row.name) + ": " + row.fault);
    const CaseEntry& entry = entry_named(row.name);
    const auto failure = run_against(entry, row.fake);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, row.message);
    // The failure points into the case's own source file.
    EXPECT_TRUE(std::string_view(failure->where.file_name()).ends_with(entry.source_file))
        << failure->where.file_name();
    // The failing check must lie below the line the registry records for the case in its source
    // file.
    EXPECT_GT(failure->where.line(), static_cast<std::uint_least32_t>(entry.line));
  }
}

// What a checker may do beyond what a case checks never fails it.
TEST(Cases, FreedomsTheCasesAllow) {
  std::vector<std::pair<std::string_view, Fake>> variants;
  {
    // Banner findings in reverse order still pass.
    Fake f = correct(kBanner);
    f.json_stdout = report(json::array({kBannerUnit, kBannerImpl}));
    variants.emplace_back(kBanner, f);
  }
  {
    Fake f = correct(kEnforceOff);
    // A stale_tag finding with enforce off is allowed, since only misplaced findings are checked
    // there.
    f.json_stdout = report(json::array({{{"code", "stale_tag"}}}));
    variants.emplace_back(kEnforceOff, f);
  }
  // An invalid setting may exit 1 or 2 with an empty JSON report.
  for (int code : {1, 2}) {
    Fake f = correct(kInvalid);
    f.json_exit = code;
    f.json_stdout = report(json::array());
    variants.emplace_back(kInvalid, f);
  }
  {
    Fake f = correct(kInvalid);
    // Stray high bytes around the words do not matter while manifest_error, placement and enforce
    // appear.
    f.stderr_text = "\xFF manifest_error \xC3 placement enforce\n";
    variants.emplace_back(kInvalid, f);
  }
  {
    Fake f = correct(kHuman);
    // The human pieces may sit on separate lines in any order, with a column after the line, and a
    // warning may go to stderr.
    f.plain_stdout =
        "stage=unit\ncriterion=tag-placement\nat src/lib.rs:1:1\nREQ-A-001\nmisplaced_tag\n";
    f.stderr_text = "warning: something\n";
    variants.emplace_back(kHuman, f);
  }
  {
    // The human run may exit 1, and the note may carry detail after it.
    Fake f = correct(kUnjudged);
    f.plain_exit = 1;
    f.plain_stdout = "note: 1 tag-carrying file(s) not placement-judged (specs/Model.tla)\n";
    variants.emplace_back(kUnjudged, f);
  }
  {
    Fake f = correct(kAllFour);
    // A warning on stderr does not fail the well-placed case.
    f.stderr_text = "warning: unused manifest key\n";
    variants.emplace_back(kAllFour, f);
  }
  for (const auto& [name, fake] : variants) {
    SCOPED_TRACE(std::string(name));
    const auto failure = run_against(entry_named(name), fake);
    EXPECT_FALSE(failure.has_value()) << failure->message;
  }
}

}  // namespace
}  // namespace placement
