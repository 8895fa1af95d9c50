// The SARIF 2.1.0 report, as code-scanning services read it: one run, one
// rule per finding code, one result per finding.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vouchline/report/report.h"
#include "vouchline/report/report_pieces.h"

namespace vouchline {
namespace {

using Json = nlohmann::ordered_json;

// Where people learn about the tool, as the build configured it; empty when
// none was.
constexpr std::string_view kInformationUri = VOUCHLINE_INFORMATION_URI;

// The position of `code` in the table of finding kinds, which is also its
// rule's position in the report; nothing for a code the table does not know,
// whose result then names its rule by id alone.
std::optional<std::size_t> rule_index(std::string_view code) {
  for (std::size_t i = 0; i < kFindingKinds.size(); ++i) {
    if (kFindingKinds[i].code == code) return i;
  }
  return std::nullopt;
}

Json text(std::string_view value) {
  return Json{{"text", value}};
}

Json rules() {
  Json out = Json::array();
  for (const FindingKind& rule : kFindingKinds) {
    out.push_back(Json{
        {"id", rule.code},
        {"name", rule.rule_name},
        {"shortDescription", text(rule.short_description)},
        {"fullDescription", text(rule.full_description)},
        {"help", text(rule.help)},
        {"defaultConfiguration", Json{{"level", "error"}}},
    });
  }
  return out;
}

// FNV-1a, 64 bits: stable across runs, machines and versions, as a
// fingerprint must be.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// What identifies a finding apart from where its line is: its code,
// requirement, stage, file and tag text. Each part is length-prefixed so
// that no two different findings give the same key.
std::string identity(const Finding& f) {
  std::string key;
  const std::string tag = fmt::format("[{}->{}]", f.stage, f.requirement_id);
  for (std::string_view part : {f.code, std::string_view(f.requirement_id),
                                std::string_view(f.stage), f.path, std::string_view(tag)}) {
    key += fmt::format("{}:", part.size());
    key += part;
  }
  return key;
}

}  // namespace

std::string sarif_uri(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                      c == '~' || c == '/';
    if (keep) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

bool write_sarif(const CheckReport& report, const TextSink& sink) {
  ReportPieces pieces(sink);
  std::string& out = pieces.text();
  auto dump = [](const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
  };
  Json driver = {
      {"name", "vouchline"},
      {"version", VOUCHLINE_VERSION},
      {"semanticVersion", VOUCHLINE_VERSION},
  };
  // Only an address someone configured: a made-up one would send readers nowhere.
  if (!kInformationUri.empty()) driver["informationUri"] = kInformationUri;
  driver["rules"] = rules();
  out +=
      "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": ";
  out += dump(Json{{"driver", driver}}, -1);
  out += ",\n      \"results\": [";
  // Findings that share an identity (two equal tags in one file) are told
  // apart by their order, which moving lines does not change.
  std::map<std::string, std::size_t> seen;
  bool first = true;
  for (const Finding& f : report.findings) {
    const std::string key = identity(f);
    const std::size_t occurrence = ++seen[key];
    Json region = Json::object();
    if (f.line > 0) {
      region["startLine"] = f.line;
      if (f.column > 0) region["startColumn"] = f.column;
    }
    Json physical = {
        {"artifactLocation", {{"uri", sarif_uri(f.path)}, {"uriBaseId", "%SRCROOT%"}}}};
    if (!region.empty()) physical["region"] = std::move(region);
    std::string message = f.requirement_id;
    message += ": ";
    message += f.message;
    Json result = {{"ruleId", f.code}};
    if (const auto index = rule_index(f.code)) result["ruleIndex"] = *index;
    result.update(Json{
        {"level", "error"},
        {"message", text(message)},
        {"locations", Json::array({Json{{"physicalLocation", std::move(physical)}}})},
        {"partialFingerprints",
         {{"vouchlineFinding/v1", fmt::format("{:016x}:{}", fnv1a(key), occurrence)}}},
        {"properties",
         {{"requirementId", f.requirement_id},
          {"stage", f.stage},
          {"criterion", f.criterion},
          {"severity", f.severity},
          {"path", f.path}}},
    });
    out += first ? "\n        " : ",\n        ";
    first = false;
    out += dump(result, -1);
    pieces.flush();
  }
  out += first ? "]" : "\n      ]";
  if (report.summary.files_unknown_type != 0) {
    // Not a result: a note on the run, that some files were not read.
    Json kinds = Json::array();
    for (const UnknownType& type : report.unknown_types) {
      kinds.push_back({{"kind", type.kind}, {"files", type.files}});
    }
    const Json notification = {
        {"level", "note"},
        {"message", text(unknown_types_note(report))},
        {"properties",
         {{"filesSkippedUnknownType", report.summary.files_unknown_type},
          {"skippedUnknownTypes", std::move(kinds)}}},
    };
    out += ",\n      \"invocations\": [";
    out += dump(Json{{"executionSuccessful", true},
                     {"toolExecutionNotifications", Json::array({notification})}},
                -1);
    out += "]";
  }
  out += ",\n      \"columnKind\": \"unicodeCodePoints\"\n    }\n  ]\n}\n";
  return pieces.flush(true);
}

std::string render_sarif(const CheckReport& report) {
  return whole_text(report, write_sarif);
}

}  // namespace vouchline
