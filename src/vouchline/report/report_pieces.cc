#include "vouchline/report/report_pieces.h"

#include <map>

#include <fmt/format.h>

#include "vouchline/report/json_writer.h"

namespace vouchline {

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::string unknown_types_note(const CheckReport& report) {
  const std::size_t files = report.summary.files_unknown_type;
  if (files == 0) return "";
  constexpr std::size_t kShown = 5;
  std::string kinds;
  for (std::size_t i = 0; i < report.unknown_types.size() && i < kShown; ++i) {
    kinds += (i == 0 ? "" : ", ") + report.unknown_types[i].kind;
  }
  if (report.unknown_types.size() > kShown) kinds += ", \u2026";
  return fmt::format("{} of no known type skipped ({}: {})", plural(files, "file", "files"),
                     plural(report.unknown_types.size(), "kind", "kinds"), kinds);
}

void write_unknown_type(JsonWriter& w, const UnknownType& type) {
  w.begin_object();
  w.member("kind", type.kind);
  w.member("files", type.files);
  w.end_object();
}

SummaryFacts summary_facts(const CheckReport& report) {
  SummaryFacts facts;
  std::map<std::string_view, std::size_t> by_code;
  for (const Finding& f : report.findings) ++by_code[f.code];
  facts.findings_by_code.assign(by_code.begin(), by_code.end());
  const Summary& s = report.summary;
  if (s.links_skipped != 0) {
    facts.notes.push_back(
        fmt::format("{} skipped", plural(s.links_skipped, "file link", "file links")));
  }
  if (s.files_unknown_type != 0) facts.notes.push_back(unknown_types_note(report));
  if (!report.scoped_ids.empty()) {
    facts.notes.push_back(fmt::format("coverage scoped to {}", fmt::join(report.scoped_ids, ", ")));
  }
  if (report.changed_since) {
    facts.notes.push_back(fmt::format("tags judged in {} changed since {}",
                                      plural(s.files_changed, "file", "files"),
                                      *report.changed_since));
  }
  if (!report.placement.enforce) facts.notes.emplace_back("placement enforcement off");
  return facts;
}

}  // namespace vouchline
