// The SARIF 2.1.0 report, as code-scanning services read it: one run, one
// rule per finding code, one result per finding.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vouchline/report.h"
#include "vouchline/report_pieces.h"

namespace vouchline {
namespace {

using Json = nlohmann::ordered_json;

// Fixed text for one SARIF rule. The views point at string literals, so nothing here owns storage.
struct Rule {
  std::string_view code;
  std::string_view name;
  std::string_view short_description;
  std::string_view full_description;
  std::string_view help;
};

// One rule per finding code, in a fixed order: results refer to them by index.
constexpr std::array<Rule, 4> kRules = {{
    {kMisplacedTag, "MisplacedTag", "A trace tag stands in the wrong place.",
     "A trace tag must stand directly above the item its stage traces: unit and int tags above "
     "a test function, impl tags above code, doc tags in documentation.",
     "Move the tag so that it stands directly above the item it traces, with no blank line "
     "between them, or change its stage. The message names what the tag landed on."},
    {kIncompleteStage, "IncompleteStage", "A requirement has no tag for a required stage.",
     "Every stage listed in a requirement's required_stages needs at least one trace tag under "
     "the scan roots.",
     "Add a tag [stage->ID] where that stage of the requirement is done (its documentation, "
     "code or tests), or remove the stage from required_stages in vouchline.toml."},
    {kUnknownStage, "UnknownStage", "A trace tag names an unknown stage.",
     "A trace tag names one of the stages doc, impl, unit and int.",
     "Correct the stage written in the tag to doc, impl, unit or int."},
    {kUnknownRequirement, "UnknownRequirement", "A trace tag names an undeclared requirement.",
     "Every requirement a trace tag names must be declared in vouchline.toml.",
     "Correct the requirement id in the tag, or declare the requirement in vouchline.toml."},
}};

// A code that matches none of the rules gets kRules.size().
std::size_t rule_index(std::string_view code) {
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    if (kRules[i].code == code) return i;
  }
  return kRules.size();
}

// SARIF messages and descriptions are objects with a "text" member, not bare strings.
Json text(std::string_view value) {
  return Json{{"text", value}};
}

// Rules are emitted in kRules order, which is what keeps each result's ruleIndex pointing at the
// right one.
Json rules() {
  Json out = Json::array();
  for (const Rule& rule : kRules) {
    out.push_back(Json{
        {"id", rule.code},
        {"name", rule.name},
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
  // `hash` lets a caller continue a hash over more bytes; by default it starts from the standard
  // seed.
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
  // The line is left out on purpose, so moving a tag keeps its fingerprint. For example, stage
  // "unit", id "REQ-2" and path "src/lib.rs" contribute "4:unit", "10:src/lib.rs" and
  // "13:[unit->REQ-2]".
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

// Letters, digits, "-._~" and "/" are kept, and every other byte is percent-encoded in uppercase
// hex. For example, "a b.rs" becomes "a%20b.rs", and each byte of a multi-byte UTF-8 character is
// encoded separately.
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

// The outer SARIF frame is written by hand, so results can be appended and flushed one at a time
// instead of building a single JSON value for the whole run.
bool write_sarif(const CheckReport& report, const TextSink& sink) {
  ReportPieces pieces(sink);
  std::string& out = pieces.text();
  // An indent of -1 gives compact output: each result is written on one line.
  auto dump = [](const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
  };
  const Json driver = {
      {"name", "vouchline"},
      {"version", VOUCHLINE_VERSION},
      {"semanticVersion", VOUCHLINE_VERSION},
      {"informationUri", VOUCHLINE_INFORMATION_URI},
      {"rules", rules()},
  };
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
    // The first finding with a given key gets occurrence 1 and a repeat gets 2, and so on.
    const std::size_t occurrence = ++seen[key];
    Json region = Json::object();
    // A region is only written when there is a line, and a column only when there is also a line.
    if (f.line > 0) {
      region["startLine"] = f.line;
      if (f.column > 0) region["startColumn"] = f.column;
    }
    Json physical = {
        {"artifactLocation", {{"uri", sarif_uri(f.path)}, {"uriBaseId", "%SRCROOT%"}}}};
    // A finding with no line gets a location with a file only, and no empty region.
    if (!region.empty()) physical["region"] = std::move(region);
    // The requirement id is put first, because SARIF viewers show only the message text.
    std::string message = f.requirement_id;
    message += ": ";
    message += f.message;
    const Json result = {
        {"ruleId", f.code},
        {"ruleIndex", rule_index(f.code)},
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
    };
    // Only the first result is written without a leading comma.
    out += first ? "\n        " : ",\n        ";
    first = false;
    out += dump(result, -1);
    pieces.flush();
  }
  // With no findings the array closes on the same line as "[".
  out += first ? "]" : "\n      ]";
  // An invocations block is written only when some files were skipped as of unknown type;
  // otherwise the run has none.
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
  // columnKind is written whether or not there were findings, and this closes the run, the runs
  // array and the document.
  out += ",\n      \"columnKind\": \"unicodeCodePoints\"\n    }\n  ]\n}\n";
  return pieces.flush(true);
}

// The streaming writer is reused, with a sink that collects every piece into one string.
std::string render_sarif(const CheckReport& report) {
  return whole_text(report, write_sarif);
}

}  // namespace vouchline
