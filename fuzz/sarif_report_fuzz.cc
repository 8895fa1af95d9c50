// The SARIF report of a report whose texts are arbitrary bytes: it parses
// strictly, has one result per finding that refers to its rule, keeps every
// text (repaired where the bytes are not UTF-8), gives each path as a URI
// that decodes back to the path's bytes, and never gives two results one
// fingerprint.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.h"
#include "placement/runs/utf8.h"
#include "report_input.h"
#include "vouchline/report/report.h"

namespace {

using vouchline_fuzz::ByteReader;
using vouchline_fuzz::shown;

void check_text(const nlohmann::json& value, std::string_view original, std::string_view what) {
  const std::string expected = placement::decode_utf8_lossy(original);
  FUZZ_CHECK(value.is_string() && value.get<std::string>() == expected, "{} {} came out as {}",
             what, shown(original), shown(value.dump()));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a URI written by the report stands for; only unreserved
// characters, "/" and upper-case percent escapes may appear in it.
std::string uri_bytes(std::string_view uri) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == '%') {
      FUZZ_CHECK(i + 2 < uri.size() && hex_digit(uri[i + 1]) >= 0 && hex_digit(uri[i + 2]) >= 0,
                 "a cut or bad escape in {}", shown(uri));
      out += static_cast<char>(hex_digit(uri[i + 1]) * 16 + hex_digit(uri[i + 2]));
      i += 2;
      continue;
    }
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    FUZZ_CHECK(unreserved, "{} stands bare in the URI {}", shown(std::string_view(&c, 1)),
               shown(uri));
    out += c;
  }
  return out;
}

void check_sarif(const vouchline::CheckReport& r, const std::string& out) {
  nlohmann::json sarif;
  try {
    sarif = nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception& e) {
    FUZZ_CHECK(false, "the SARIF report does not parse ({}): {}", e.what(), shown(out));
  }
  FUZZ_CHECK(sarif["version"] == "2.1.0" && sarif["runs"].size() == 1, "not one 2.1.0 run");
  const auto& run = sarif["runs"][0];
  const auto& rules = run["tool"]["driver"]["rules"];
  const auto& results = run["results"];
  // Justified stages of requirements in scope follow as notes of their own.
  std::size_t justified = 0;
  for (const vouchline::RequirementStatus& req : r.requirements) {
    if (!req.in_scope) continue;
    for (const vouchline::StageStatus& stage : req.stages) justified += stage.justified();
  }
  const std::size_t judged = r.findings.size() + r.baselined.size();
  FUZZ_CHECK(results.is_array() && results.size() == judged + justified,
             "{} results for {} findings, {} baselined and {} justified stages", results.size(),
             r.findings.size(), r.baselined.size(), justified);
  // Baselined results follow the new ones, as notes; states only with a
  // baseline, and never on a justified stage's note.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const bool baselined = i >= r.findings.size() && i < judged;
    FUZZ_CHECK(r.baseline && i < judged
                   ? results[i]["baselineState"] == (baselined ? "unchanged" : "new")
                   : !results[i].contains("baselineState"),
               "result {} has the baseline state {}", i, results[i].dump());
    FUZZ_CHECK(results[i]["level"] == (i < r.findings.size() ? "error" : "note"),
               "result {} at level {}", i, results[i]["level"].dump());
  }
  std::set<std::string> fingerprints;
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const vouchline::Finding& f = r.findings[i];
    const auto& j = results[i];
    check_text(j["ruleId"], f.code, "ruleId");
    const std::size_t rule = j["ruleIndex"].get<std::size_t>();
    FUZZ_CHECK(rule < rules.size() && rules[rule]["id"] == j["ruleId"], "result {} names rule {}",
               i, rule);
    FUZZ_CHECK(j["level"] == "error", "level {}", j["level"].dump());
    check_text(j["message"]["text"], f.requirement_id + ": " + f.message, "message");
    check_text(j["properties"]["requirementId"], f.requirement_id, "requirementId");
    check_text(j["properties"]["stage"], f.stage, "stage");
    check_text(j["properties"]["path"], f.path, "path");
    const auto& where = j["locations"][0]["physicalLocation"];
    FUZZ_CHECK(where["artifactLocation"]["uriBaseId"] == "%SRCROOT%", "uriBaseId");
    const std::string uri = where["artifactLocation"]["uri"];
    FUZZ_CHECK(uri_bytes(uri) == f.path, "the URI {} does not give back the path {}", shown(uri),
               shown(f.path));
    if (f.line == 0) {
      FUZZ_CHECK(!where.contains("region"), "a region for line 0");
    } else {
      FUZZ_CHECK(where["region"]["startLine"] == f.line, "startLine {} for line {}",
                 where["region"]["startLine"].dump(), f.line);
      FUZZ_CHECK(f.column == 0 ? !where["region"].contains("startColumn")
                               : where["region"]["startColumn"] == f.column,
                 "startColumn {} for column {}", where["region"].dump(), f.column);
    }
    const std::string fingerprint = j["partialFingerprints"]["vouchlineFinding/v1"];
    FUZZ_CHECK(fingerprints.insert(fingerprint).second, "two results share the fingerprint {}",
               fingerprint);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  vouchline::CheckReport report = vouchline_fuzz::report_from(in);
  for (vouchline::Finding& f : report.findings) f.column = f.line % 7;
  check_sarif(report, vouchline::render_sarif(report));
  return 0;
}
