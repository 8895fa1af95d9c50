/*
 * Checks compare against a four-row truth, one tag per verdict, and the report a correct checker
 * gives for it. Each fault case copies that report, breaks one thing, and checks the four
 * difference counts plus the start of the first difference shown. Further cases cover a report
 * without its fields and the line parse_truth names on malformed input.
 */
#include "agreement.h"

#include <gtest/gtest.h>

#include <functional>

namespace vouchline::bench {
namespace {

using nlohmann::json;

// One row per verdict; GHOST-1 is not among the report's requirements, so it appears only as a
// finding.
constexpr std::string_view kTruth =
    "src/a.rs\t3\timpl\tREQ-1\tin_place\n"
    "src/a.rs\t9\tunit\tREQ-1\tmisplaced\n"
    "src/a.rs\t12\timpl\tGHOST-1\tunknown_requirement\n"
    "tools/x.py\t2\timpl\tREQ-2\tunjudged\n";

json tag(std::string_view path, int line, bool misplaced) {
  return json{{"path", path}, {"line", line}, {"misplaced", misplaced}};
}

// compare reads only code, requirementId, stage, path, line and message; the other fields are
// never read by it.
json finding(std::string_view code, std::string_view id, std::string_view stage,
             std::string_view path, int line) {
  return json{{"code", code},   {"criterion", "x"}, {"severity", "must"}, {"requirementId", id},
              {"stage", stage}, {"path", path},     {"line", line},       {"message", "m"}};
}

// int_ holds the int stage's tags; compare reads only each stage's tags and ignores required and
// complete.
json stages(json doc, json impl, json unit, json int_) {
  const auto stage = [](json tags) {
    return json{{"required", true}, {"complete", true}, {"tags", std::move(tags)}};
  };
  return json{{"doc", stage(std::move(doc))},
              {"impl", stage(std::move(impl))},
              {"unit", stage(std::move(unit))},
              {"int", stage(std::move(int_))}};
}

// The report a correct checker gives for kTruth.
json correct_report() {
  // The misplaced flag at src/a.rs:9 comes with its misplaced_tag finding, GHOST-1 exists only as
  // an unknown_requirement finding, and the incomplete_stage finding is one compare skips.
  return json{
      {"findings", json::array({finding("misplaced_tag", "REQ-1", "unit", "src/a.rs", 9),
                                finding("unknown_requirement", "GHOST-1", "impl", "src/a.rs", 12),
                                finding("incomplete_stage", "REQ-2", "doc", "vouchline.toml", 4)})},
      {"requirements",
       json::array(
           {json{{"id", "REQ-1"},
                 {"stages", stages(json::array(), json::array({tag("src/a.rs", 3, false)}),
                                   json::array({tag("src/a.rs", 9, true)}), json::array())}},
            json{{"id", "REQ-2"},
                 {"stages", stages(json::array(), json::array({tag("tools/x.py", 2, false)}),
                                   json::array(), json::array())}}})},
      {"unjudgedFiles",
       json::array({json{{"path", "tools/x.py"}, {"language", "Python"}, {"tags", 1}}})}};
}

// Requirement 0 is REQ-1 and 1 is REQ-2; returning a reference lets a fault edit the report in
// place.
json& impl_tags(json& report, int req) {
  return report["requirements"][req]["stages"]["impl"]["tags"];
}

TEST(Agreement, ACorrectReportAgreesExactly) {
  const auto truth = parse_truth(kTruth);
  ASSERT_TRUE(truth);
  const auto a = compare(truth.value(), correct_report());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a.value().exact()) << summary_line(a.value());
  EXPECT_EQ(summary_line(a.value()),
            "agreement: 4 of 4 tags, 0 missing, 0 invented, 0 wrong verdicts");
}

TEST(Agreement, EachKindOfFaultIsCountedAndShown) {
  const struct {
    std::string_view name;
    std::function<void(json&)> fault;
    std::size_t missing, invented, wrong, inconsistent;
    // Only this prefix is compared, so the rest of a detail may vary.
    std::string_view first;  // start of the first difference shown
  } cases[] = {
      {"tag not reported", [](json& r) { impl_tags(r, 0) = json::array(); }, 1, 0, 0, 0,
       "missing: src/a.rs:3 [impl->REQ-1]"},
      {"tag at the wrong line", [](json& r) { impl_tags(r, 0)[0]["line"] = 4; }, 1, 1, 0, 0,
       "missing: src/a.rs:3 [impl->REQ-1]"},
      {"tag invented in a string",
       [](json& r) { impl_tags(r, 1).push_back(tag("tools/x.py", 5, false)); }, 0, 1, 0, 0,
       "invented: tools/x.py:5 [impl->REQ-2]"},
      {"tag reported twice", [](json& r) { impl_tags(r, 0).push_back(tag("src/a.rs", 3, false)); },
       0, 1, 0, 0, "invented: src/a.rs:3 [impl->REQ-1]"},
      {"in-place tag called misplaced",
       [](json& r) {
         // The flag and its finding agree, so nothing is inconsistent, while the verdict misplaced
         // differs from in_place and shows the finding's message m.
         impl_tags(r, 0)[0]["misplaced"] = true;
         r["findings"].push_back(finding("misplaced_tag", "REQ-1", "impl", "src/a.rs", 3));
       },
       0, 0, 1, 0, "wrong: src/a.rs:3 [impl->REQ-1]: expected in_place, reported misplaced: m"},
      {"misplaced tag passed",
       [](json& r) {
         // Clearing the flag and erasing finding 0, its misplaced_tag, makes the tag in_place with
         // no inconsistency: only the verdict is wrong.
         r["requirements"][0]["stages"]["unit"]["tags"][0]["misplaced"] = false;
         r["findings"].erase(0);
       },
       0, 0, 1, 0, "wrong: src/a.rs:9 [unit->REQ-1]"},
      {"unknown requirement not reported", [](json& r) { r["findings"].erase(1); }, 1, 0, 0, 0,
       "missing: src/a.rs:12 [impl->GHOST-1]"},
      {"unjudged file judged", [](json& r) { r["unjudgedFiles"] = json::array(); }, 0, 0, 1, 0,
       "wrong: tools/x.py:2 [impl->REQ-2]: expected unjudged, reported in_place"},
      {"flag without its finding", [](json& r) { r["findings"].erase(0); }, 0, 0, 0, 1,
       "inconsistent: src/a.rs:9 [unit->REQ-1]"},
      {"finding without its flag",
       [](json& r) {
         // The tag at src/a.rs:3 keeps its in_place verdict, so it agrees and only the unflagged
         // finding is counted.
         r["findings"].push_back(finding("misplaced_tag", "REQ-1", "impl", "src/a.rs", 3));
       },
       0, 0, 0, 1, "inconsistent: src/a.rs:3 [impl->REQ-1]"},
  };
  const auto truth = parse_truth(kTruth);
  ASSERT_TRUE(truth);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh correct report, so faults never combine.
    json report = correct_report();
    c.fault(report);
    const auto a = compare(truth.value(), report);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a.value().exact());
    EXPECT_EQ(a.value().missing, c.missing);
    EXPECT_EQ(a.value().invented, c.invented);
    EXPECT_EQ(a.value().wrong, c.wrong);
    EXPECT_EQ(a.value().inconsistent, c.inconsistent);
    ASSERT_FALSE(a.value().first.empty());
    const Difference& d = a.value().first.front();
    const std::string shown = d.kind + ": " + d.where + ": " + d.detail;
    // Rebuilds the kind: where: detail text that vouchline_agree prints.
    EXPECT_EQ(shown.substr(0, c.first.size()), c.first);
  }
}

TEST(Agreement, AReportWithoutItsFieldsIsAnError) {
  const auto truth = parse_truth(kTruth);
  ASSERT_TRUE(truth);
  json report = correct_report();
  // Without unjudgedFiles the first at throws; an array has no such key either, so both come back
  // as errors.
  report.erase("unjudgedFiles");
  EXPECT_FALSE(compare(truth.value(), report));
  EXPECT_FALSE(compare(truth.value(), json::array()));
}

// The first text has a blank line between two good rows, which is skipped, so it parses to two
// rows, the second misplaced; each other text fails at the line given, e.g. truth.tsv:2 for the
// zero line number.
TEST(ParseTruth, NamesTheFirstMalformedLine) {
  const struct {
    std::string_view text;
    std::string_view where;  // empty: parses
  } cases[] = {
      {"a.rs\t1\timpl\tR\tin_place\n\nb.md\t2\tdoc\tR\tmisplaced", ""},
      {"a.rs\t1\timpl\tR\tin_place\nb.rs\t0\timpl\tR\tin_place\n", "truth.tsv:2"},
      {"a.rs\tx\timpl\tR\tin_place\n", "truth.tsv:1"},
      {"a.rs\t1\timpl\tR\n", "truth.tsv:1"},
      {"a.rs\t1\timpl\tR\tfine\n", "truth.tsv:1"},
      {"a.rs\t1\timpl\tR\tin_place\textra\n", "truth.tsv:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto rows = parse_truth(c.text);
    if (c.where.empty()) {
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows.value().size(), 2U);
      EXPECT_EQ(rows.value()[1].verdict, Verdict::misplaced);
    } else {
      ASSERT_FALSE(rows);
      EXPECT_EQ(rows.error().where, c.where);
    }
  }
}

}  // namespace
}  // namespace vouchline::bench
