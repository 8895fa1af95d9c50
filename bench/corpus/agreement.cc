/*
 * Turns truth.tsv into rows and scores a checker's JSON report against them. compare first folds
 * the report into one record per tag, keyed by the same "path:line [stage->id]" text used for
 * truth rows: declared tags from requirements, unknown_requirement findings, and misplaced_tag
 * findings, which it cross-checks against the tags' misplaced flags. It then walks the truth rows,
 * marking matching records as agreed, wrong or missing, and reports every record left unmatched as
 * invented. The counters cover every difference, while note stores only the first keep of them.
 */
#include "agreement.h"

#include <charconv>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

namespace vouchline::bench {

// Counts every line, blank ones included, so the truth.tsv:N in an error matches the file's own
// numbering.
Result<std::vector<TruthRow>> parse_truth(std::string_view text) {
  std::vector<TruthRow> rows;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
      fields.push_back(line.substr(0, tab));
      line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    TruthRow row;
    const auto bad = [&](std::string_view why) {
      return Error{"truth_error", fmt::format("truth.tsv:{}", number), std::string(why)};
    };
    if (fields.size() != 5) return bad("expected 5 tab-separated fields");
    const std::string_view n = fields[1];
    // The whole field must parse and be nonzero: "0", "x" and "3a" are all rejected.
    auto [rest, ec] = std::from_chars(n.data(), n.data() + n.size(), row.line);
    if (ec != std::errc() || rest != n.data() + n.size() || row.line == 0) {
      return bad("the line number is not a positive integer");
    }
    if (!parse_verdict(fields[4], row.verdict)) return bad("unknown verdict");
    row.path = fields[0];
    row.stage = fields[2];
    row.id = fields[3];
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// Truth rows and report entries both go through this, so they meet in the map, and the same text
// becomes a difference's where, e.g. src/a.rs:3 [impl->REQ-1].
std::string key(std::string_view path, std::size_t line, std::string_view stage,
                std::string_view id) {
  return fmt::format("{}:{} [{}->{}]", path, line, stage, id);
}

// What the report says about one key. An empty verdict means only a misplaced_tag finding named
// it; seen marks it as matched by a truth row.
struct Reported {
  std::string verdict;
  bool misplaced_flag = false;
  bool in_requirements = false;
  std::string message;  // of a misplaced_tag finding
  bool seen = false;
};

// Callers always bump their counter first; only the first keep differences are stored, and none
// when keep is 0.
void note(Agreement& a, std::size_t keep, std::string kind, std::string where, std::string detail) {
  if (a.first.size() < keep)
    a.first.push_back({std::move(kind), std::move(where), std::move(detail)});
}

}  // namespace

Result<Agreement> compare(const std::vector<TruthRow>& truth, const nlohmann::json& report,
                          std::size_t keep) {
  Agreement a;
  std::unordered_map<std::string, Reported> reported;
  std::vector<std::string> report_order;
  // Every at and get throws on a missing field or a wrong type, including a report that is not an
  // object; all of these become one report_error.
  try {
    std::unordered_set<std::string> unjudged;
    for (const auto& file : report.at("unjudgedFiles")) {
      unjudged.insert(file.at("path").get<std::string>());
    }
    for (const auto& req : report.at("requirements")) {
      const auto id = req.at("id").get<std::string>();
      for (const auto& [stage, detail] : req.at("stages").items()) {
        for (const auto& tag : detail.at("tags")) {
          const auto path = tag.at("path").get<std::string>();
          const bool misplaced = tag.at("misplaced").get<bool>();
          std::string k = key(path, tag.at("line").get<std::size_t>(), stage, id);
          // Checked before operator[], which would otherwise create the entry; a repeat keeps the
          // first record and counts as invented.
          const bool fresh = !reported.contains(k);
          Reported& r = reported[k];
          if (!fresh) {
            ++a.invented;
            note(a, keep, "invented", k, "reported twice");
            continue;
          }
          report_order.push_back(k);
          r.in_requirements = true;
          r.misplaced_flag = misplaced;
          // A tag in an unjudgedFiles path gets the unjudged verdict, or its own text if it is
          // also flagged misplaced; other tags get misplaced or in_place from the flag.
          r.verdict =
              unjudged.contains(path)
                  ? (misplaced ? "misplaced in an unjudged file"
                               : std::string(verdict_name(Verdict::unjudged)))
                  : std::string(verdict_name(misplaced ? Verdict::misplaced : Verdict::in_place));
        }
      }
    }
    std::set<std::string> misplaced_findings;
    for (const auto& f : report.at("findings")) {
      const auto code = f.at("code").get<std::string>();
      if (code != "unknown_requirement" && code != "misplaced_tag") continue;
      std::string k =
          key(f.at("path").get<std::string>(), f.at("line").get<std::size_t>(),
              f.at("stage").get<std::string>(), f.at("requirementId").get<std::string>());
      Reported& r = reported[k];
      // misplaced_tag findings only store their message here; they are checked after the loop,
      // because the unknown_requirement finding for the same key may come later.
      if (code == "misplaced_tag") {
        r.message = f.at("message").get<std::string>();
        misplaced_findings.insert(k);
        continue;
      }
      // An unknown requirement at a declared tag, or a second one at the same key, is inconsistent
      // and is not added to the order again.
      if (r.in_requirements || !r.verdict.empty()) {
        ++a.inconsistent;
        note(a, keep, "inconsistent", k, "an unknown requirement reported for a declared tag");
        continue;
      }
      report_order.push_back(k);
      r.verdict = verdict_name(Verdict::unknown_requirement);
    }
    // Iterating a std::set notes these differences in sorted key order. A finding on an unknown
    // requirement merges into a combined verdict; on any other key it needs the tag's misplaced
    // flag.
    for (const std::string& k : misplaced_findings) {
      Reported& r = reported[k];
      if (r.verdict == verdict_name(Verdict::unknown_requirement)) {
        r.verdict = "misplaced unknown_requirement";
      } else if (!r.misplaced_flag) {
        ++a.inconsistent;
        note(a, keep, "inconsistent", k, "a misplaced_tag finding for a tag not flagged misplaced");
      }
    }
    for (const std::string& k : report_order) {
      const Reported& r = reported[k];
      if (r.misplaced_flag && !misplaced_findings.contains(k)) {
        ++a.inconsistent;
        note(a, keep, "inconsistent", k, "flagged misplaced without a misplaced_tag finding");
      }
    }
  } catch (const nlohmann::json::exception& e) {
    return Error{"report_error", "report", e.what()};
  }

  a.truth_tags = truth.size();
  for (const TruthRow& row : truth) {
    const std::string k = key(row.path, row.line, row.stage, row.id);
    const std::string_view expected = verdict_name(row.verdict);
    auto it = reported.find(k);
    // Missing when the report never named the key, named it only by a misplaced_tag finding, or
    // when an earlier truth row with the same key already matched it.
    if (it == reported.end() || it->second.verdict.empty() || it->second.seen) {
      ++a.missing;
      note(a, keep, "missing", k, fmt::format("expected {}", expected));
      continue;
    }
    it->second.seen = true;
    if (it->second.verdict != expected) {
      ++a.wrong;
      // The misplaced_tag message is appended when present, e.g. "expected in_place, reported
      // misplaced: m".
      note(a, keep, "wrong", k,
           fmt::format("expected {}, reported {}{}{}", expected, it->second.verdict,
                       it->second.message.empty() ? "" : ": ", it->second.message));
      continue;
    }
    ++a.agreed;
  }
  // Records with an empty verdict never enter report_order, so a bare misplaced_tag finding counts
  // as inconsistent but never as invented.
  for (const std::string& k : report_order) {
    const Reported& r = reported[k];
    if (r.seen) continue;
    ++a.invented;
    note(a, keep, "invented", k, fmt::format("reported {}", r.verdict));
  }
  return a;
}

std::string summary_line(const Agreement& a) {
  std::string line =
      fmt::format("agreement: {} of {} tags, {} missing, {} invented, {} wrong verdicts", a.agreed,
                  a.truth_tags, a.missing, a.invented, a.wrong);
  // Added only when nonzero, so a clean run prints just the four-count line.
  if (a.inconsistent > 0) line += fmt::format(", {} inconsistent report entries", a.inconsistent);
  return line;
}

}  // namespace vouchline::bench
