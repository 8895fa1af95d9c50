// What `vouchline trace` and `vouchline list` print of a report whose texts
// are arbitrary bytes and whose requirements are related at random (cycles
// and several parents included): the human views keep one line per entry
// and show no control character raw; the JSON parses and keeps every
// requirement, relative and tag, each misplaced reason the message of a
// misplaced_tag finding where the tag stands.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "placement/runs/utf8.h"
#include "report_input.h"
#include "vouchline/core/finding_kinds.h"
#include "vouchline/report/report_pieces.h"
#include "vouchline/report/trace_view.h"

namespace {

using vouchline_fuzz::ByteReader;
using vouchline_fuzz::shown;

// Gives the report's requirements what report_from leaves out: where each is
// declared, a level, a text of several lines, parents (declared or not) and
// children at any position, some of them incomplete.
void relate(vouchline::CheckReport& r, ByteReader& in) {
  const std::size_t n = r.requirements.size();
  for (vouchline::RequirementStatus& req : r.requirements) {
    req.source = in.text(20);
    req.line = in.byte();
    req.level = in.text(10);
    req.text = in.text(60);
    for (std::size_t k = in.byte() % 3; k > 0 && n > 0; --k) {
      req.parents.push_back(in.flag() ? r.requirements[in.byte() % n].id
                                      : std::string(in.text(10)));
    }
    for (std::size_t k = in.byte() % 3; k > 0 && n > 0; --k) {
      const auto child = static_cast<std::uint32_t>(in.byte() % n);
      req.children.push_back(child);
      if (in.flag()) req.incomplete_children.push_back(child);
    }
  }
}

bool control_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x20 || b == 0x7F) return true;
  return b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

// The lines of `text`, checking that none holds a raw control byte and that
// the text ends with a line feed (or is empty).
std::size_t lines_of(std::string_view text, std::string_view what) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lines;
      continue;
    }
    FUZZ_CHECK(!control_at(text, i), "a raw control byte at {} of {} {}", i, what, shown(text));
  }
  FUZZ_CHECK(text.empty() || text.back() == '\n', "{} ends mid-line: {}", what, shown(text));
  return lines;
}

// The lines the trace view gives one requirement: its id, level, place,
// text, state, parents, children, a line per stage and one per tag.
std::size_t expected_lines(const vouchline::RequirementStatus& req) {
  std::size_t lines = 1 + (req.level.empty() ? 0 : 1) + 1 + 3 + req.stages.size();
  if (!req.text.empty()) {
    std::string_view text = req.text;
    if (text.back() == '\n') text.remove_suffix(1);
    lines += 1 + 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  for (const vouchline::StageStatus& stage : req.stages) lines += stage.tags.size();
  return lines;
}

void check_json(const vouchline::CheckReport& r, const std::vector<std::uint32_t>& shown_at,
                const std::string& out) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception& e) {
    FUZZ_CHECK(false, "the trace JSON does not parse ({}): {}", e.what(), shown(out));
  }
  FUZZ_CHECK(json["requirements"].size() == shown_at.size(), "requirements dropped");
  for (std::size_t i = 0; i < shown_at.size(); ++i) {
    const vouchline::RequirementStatus& req = r.requirements[shown_at[i]];
    const auto& j = json["requirements"][i];
    FUZZ_CHECK(j["id"] == placement::decode_utf8_lossy(req.id), "id {}", shown(req.id));
    FUZZ_CHECK(j["parentStates"].size() == req.parents.size() &&
                   j["childStates"].size() == req.children.size(),
               "relatives of {}", shown(req.id));
    for (const vouchline::StageStatus& stage : req.stages) {
      const auto& tags = j["stages"][std::string(vouchline::stage_name(stage.stage))]["tags"];
      FUZZ_CHECK(tags.size() == stage.tags.size(), "tags of a stage dropped");
      for (std::size_t t = 0; t < stage.tags.size(); ++t) {
        const vouchline::TagSite& site = stage.tags[t];
        const auto& reason = tags[t]["reason"];
        if (reason.is_null()) continue;
        FUZZ_CHECK(site.misplaced, "a reason for a tag in place");
        const bool found =
            std::any_of(r.findings.begin(), r.findings.end(), [&](const vouchline::Finding& f) {
              return f.code == vouchline::kMisplacedTag && f.path == site.path &&
                     f.line == site.line && reason == placement::decode_utf8_lossy(f.message);
            });
        FUZZ_CHECK(found, "reason {} is no finding's message", shown(reason.dump()));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  vouchline::CheckReport report = vouchline_fuzz::report_from(in);
  relate(report, in);
  std::vector<std::string> ids;
  for (const vouchline::RequirementStatus& req : report.requirements) {
    if (in.flag()) ids.push_back(req.id);
  }
  const std::vector<std::uint32_t> shown_at = vouchline::traced_requirements(report, ids);

  const std::string trace = vouchline::render_trace(report, shown_at);
  std::size_t expected = shown_at.empty() ? 0 : shown_at.size() - 1;  // blank lines between
  for (const std::uint32_t at : shown_at) expected += expected_lines(report.requirements[at]);
  const std::size_t lines = lines_of(trace, "the trace view");
  FUZZ_CHECK(lines == expected, "{} lines in the trace view, {} expected: {}", lines, expected,
             shown(trace));
  check_json(report, shown_at, vouchline::render_trace_json(report, shown_at));

  const std::vector<vouchline::TreeRow> rows = vouchline::requirement_tree(report);
  const std::size_t incomplete =
      static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
        return !row.mention && !report.requirements[row.requirement].complete();
      }));
  const std::string all = vouchline::render_requirement_list(report, false);
  FUZZ_CHECK(lines_of(all, "the list") == rows.size(), "{} rows, list {}", rows.size(), shown(all));
  const std::string some = vouchline::render_requirement_list(report, true);
  FUZZ_CHECK(lines_of(some, "the incomplete list") == incomplete, "{} incomplete, list {}",
             incomplete, shown(some));
  return 0;
}
