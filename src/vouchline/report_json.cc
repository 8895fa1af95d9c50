/*
 * Builds the JSON report as one document: a tool block, pass/fail, findings, per-requirement stage
 * status, unjudged files, placement settings and summary counts. It uses ordered_json, so keys
 * appear in the order they are inserted here instead of sorted. Unlike the human and SARIF writers
 * it builds the whole string at once, without a sink.
 */
#include <nlohmann/json.hpp>

#include "vouchline/report.h"

namespace vouchline {
namespace {

using Json = nlohmann::ordered_json;

Json finding_json(const Finding& f) {
  return Json{{"code", f.code},         {"criterion", f.criterion},
              {"severity", f.severity}, {"requirementId", f.requirement_id},
              {"stage", f.stage},       {"path", f.path},
              {"line", f.line},         {"message", f.message}};
}

Json requirement_json(const RequirementStatus& req) {
  // requiredStages lists the names of the required stages in the same order as req.stages.
  Json required = Json::array();
  Json stages = Json::object();
  for (const StageStatus& stage : req.stages) {
    const std::string name(stage_name(stage.stage));
    if (stage.required) required.push_back(name);
    Json tags = Json::array();
    for (const TagSite& site : stage.tags) {
      tags.push_back(Json{{"path", site.path}, {"line", site.line}, {"misplaced", site.misplaced}});
    }
    // Every stage appears under "stages", required or not, keyed by its name, each with its tag
    // sites.
    stages[name] = Json{{"required", stage.required}, {"complete", stage.complete}, {"tags", tags}};
  }
  return Json{{"id", req.id},
              {"title", req.title},
              {"inScope", req.in_scope},
              {"requiredStages", required},
              {"complete", req.complete()},
              {"stages", stages}};
}

}  // namespace

std::string render_json(const CheckReport& report) {
  Json findings = Json::array();
  for (const Finding& f : report.findings) findings.push_back(finding_json(f));
  Json requirements = Json::array();
  for (const RequirementStatus& req : report.requirements)
    requirements.push_back(requirement_json(req));
  Json unjudged = Json::array();
  for (const UnjudgedFile& file : report.unjudged_files) {
    unjudged.push_back(Json{{"path", file.path}, {"language", file.language}, {"tags", file.tags}});
  }
  const Summary& s = report.summary;
  const Json out{
      {"tool", Json{{"name", "vouchline"}, {"version", VOUCHLINE_VERSION}}},
      {"passed", !report.failed()},
      {"findings", findings},
      {"requirements", requirements},
      {"unjudgedFiles", unjudged},
      {"settings",
       Json{{"enforce", report.placement.enforce ? "on" : "off"},
            {"moduleBanner", report.placement.accept_module_banner ? "accept" : "reject"},
            {"ids", report.scoped_ids}}},
      {"summary", Json{{"filesScanned", s.files_scanned},
                       {"taggedFiles", s.tagged_files},
                       {"tags", s.tags},
                       {"requirementsInScope", s.requirements_in_scope},
                       {"requirementsComplete", s.requirements_complete},
                       {"findings", report.findings.size()}}},
  };
  // Indent is 2 and ensure_ascii is off, so non-ASCII text is written as UTF-8. The replace
  // handler substitutes invalid UTF-8 instead of throwing.
  return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vouchline
