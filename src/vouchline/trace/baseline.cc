/*
 * Gives each finding a fingerprint that survives moved lines, writes those fingerprints with their
 * findings as a JSON baseline, and reads such a file back to accept known findings.
 * finding_fingerprints feeds both assign_fingerprints and baseline_entries, and baseline_entries
 * feeds render_baseline. load_baseline checks that the file lies inside the project, then hands
 * its text to parse_baseline, which validates each member through read_entry and string_member.
 * apply_baseline compares fingerprints only, so findings must already carry theirs, for example
 * from assign_fingerprints. Every content problem becomes a manifest_error whose message names the
 * member, what was found and what is allowed.
 */
#include "vouchline/trace/baseline.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vouchline/core/finding_kinds.h"
#include "vouchline/core/text.h"
#include "vouchline/files/beneath.h"

namespace vouchline {
namespace {

// The hash of what identifies a finding apart from where its line is: its
// code, requirement, stage, file and tag text, each led by its length and a
// colon so that no two different findings give the same bytes; hashed as the
// parts come rather than joined first (a run may have hundreds of thousands
// of findings).
std::uint64_t identity_hash(const Finding& f) {
  // Starts from the hash of no bytes; every later call chains from the running value, so the
  // result equals hashing the whole byte stream at once.
  std::uint64_t hash = fnv1a({});
  // A length prefix keeps the parts from being read as different splits of the same bytes: parts
  // "ab","c" give "2:ab1:c", while "a","bc" give "1:a2:bc".
  const auto add_length = [&hash](std::size_t length) {
    // Twenty-four bytes hold the decimal form of any 64-bit size, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), length).ptr;
    hash = fnv1a(std::string_view(digits, static_cast<std::size_t>(end - digits)), hash);
    hash = fnv1a(":", hash);
  };
  // Changing which parts are hashed, or their order, changes every computed fingerprint, and
  // entries in existing baselines would then match nothing.
  for (std::string_view part :
       {f.code, std::string_view(f.requirement_id), std::string_view(f.stage), f.path}) {
    add_length(part.size());
    hash = fnv1a(part, hash);
  }
  // The tag as written: "[stage->id]".
  add_length(f.stage.size() + f.requirement_id.size() + 4);
  hash = fnv1a("[", hash);
  hash = fnv1a(f.stage, hash);
  hash = fnv1a("->", hash);
  hash = fnv1a(f.requirement_id, hash);
  return fnv1a("]", hash);
}

// This is appended to messages whose remedy is to regenerate the file.
constexpr std::string_view kRewrite = "write it anew with `vouchline baseline`";

Error content_error(std::string_view source, std::string message) {
  // Every content problem carries the code "manifest_error"; `source` is the file name or the
  // "file:line:column" place shown to the user.
  return Error{"manifest_error", std::string(source), std::move(message)};
}

// "line:column" of byte `offset` in `text`, both from 1.
std::string place_of(std::string_view text, std::size_t offset) {
  // The offset is clamped to the text length, so an offset past the end, including one that
  // wrapped below zero, names the end of the text. For example, "ab\nc" at offset 3 gives "2:1".
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fmt::format("{}:{}", line, column);
}

// What a JSON value is, for "found ..." in messages.
std::string found_json(const nlohmann::json& value) {
  // A string is shown quoted. Other values are shown by their type with an article: "an object",
  // "an array", "a number", "a null".
  if (value.is_string()) return double_quoted(printable(value.get<std::string>()));
  return fmt::format("{} {}", value.is_object() || value.is_array() ? "an" : "a",
                     std::string(value.type_name()));
}

// The string member `key` of `object`, or an error naming `subject`.
Result<std::string> string_member(const nlohmann::json& object, std::string_view key,
                                  std::string_view subject, std::string_view source) {
  // Callers pass only values already known to be objects.
  const auto it = object.find(key);
  if (it == object.end()) {
    return content_error(source, fmt::format("{} {}: found no value (the member is missing); "
                                             "allowed: a string",
                                             subject, key));
  }
  if (!it->is_string()) {
    return content_error(
        source, fmt::format("{} {}: found {}; allowed: a string", subject, key, found_json(*it)));
  }
  return it->get<std::string>();
}

// The known codes are listed comma-separated in table order, for the message about an unknown
// code.
std::string known_codes() {
  std::string out;
  for (const FindingKind& kind : kFindingKinds) {
    if (!out.empty()) out += ", ";
    out += kind.code;
  }
  return out;
}

Result<BaselineEntry> read_entry(const nlohmann::json& value, std::size_t index,
                                 std::string_view source) {
  // Messages begin with the entry's index, as in "entries[3] code: ...".
  const std::string subject = fmt::format("entries[{}]", index);
  if (!value.is_object()) {
    return content_error(
        source, fmt::format("{}: found {}; allowed: an object", subject, found_json(value)));
  }
  BaselineEntry entry;
  // All six members are required strings and are read in this order; the first missing or
  // non-string member ends the read. Members not listed here are not looked at.
  const std::pair<std::string_view, std::string*> members[] = {
      {"code", &entry.code},       {"requirementId", &entry.requirement_id},
      {"stage", &entry.stage},     {"path", &entry.path},
      {"message", &entry.message}, {"fingerprint", &entry.fingerprint}};
  for (const auto& [key, into] : members) {
    auto text = string_member(value, key, subject, source);
    if (!text) return text.error();
    *into = std::move(text).value();
  }
  // The code must name a known finding kind.
  if (finding_kind(entry.code) == nullptr) {
    return content_error(source, fmt::format("{} code: found {}, which no finding has; allowed: "
                                             "{}; {}",
                                             subject, double_quoted(printable(entry.code)),
                                             known_codes(), kRewrite));
  }
  // Refusing an empty fingerprint means every accepted entry carries a real fingerprint for
  // apply_baseline to match.
  if (entry.fingerprint.empty()) {
    return content_error(source, fmt::format("{} fingerprint: found an empty string; allowed: "
                                             "the fingerprint `vouchline baseline` wrote",
                                             subject));
  }
  return entry;
}

// The parser's reason without its own prefix ("[json.exception...] parse
// error at line 1, column 21: "): the place is in the diagnostic already.
std::string_view parser_reason(std::string_view what) {
  // Starting the search for ": " after ", column " skips any colon in the prefix. Without a column
  // the first ": " is used, and without any colon the whole text is returned.
  const std::size_t column = what.find(", column ");
  const std::size_t colon = what.find(": ", column == std::string_view::npos ? 0 : column);
  return colon == std::string_view::npos ? what : what.substr(colon + 2);
}

}  // namespace

// Each fingerprint is the identity hash in 16 hex digits, a colon, and the occurrence count from
// 1, in input order. Two equal tags in one file get ":1" and ":2", so findings with the same
// identity must arrive in the same relative order on every run. A finding that already has a
// fingerprint keeps it but still counts as an occurrence.
std::vector<std::string> finding_fingerprints(const std::vector<Finding>& findings) {
  // Findings that share an identity (two equal tags in one file) are told
  // apart by their order, which moving lines does not change.
  // Counted by the identity's hash, the fingerprint's own first half, not
  // by its text, in one open-addressed table at most half full: a run with
  // a million tags has hundreds of thousands of findings, and a node-based
  // map of their texts spent more time allocating, copying and comparing
  // than anything else here. Two identities whose hashes collide share one
  // count, so their fingerprints still differ.
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t count = 0;  // 0: empty
  };
  // The table has at least 2n+1 rounded up to a power of two slots, so it is at most half full.
  // For example, 3 findings give bit_width(7) = 3, which is 8 slots, and 0 findings give 2 slots.
  // Because bits is always at least 1, the later shift by 64 - bits stays below 64.
  const auto bits = static_cast<int>(std::bit_width(findings.size() * 2 + 1));
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  std::vector<Slot> seen(mask + 1);
  std::vector<std::string> out;
  out.reserve(findings.size());
  for (const Finding& f : findings) {
    const std::uint64_t hash = identity_hash(f);
    // Fibonacci hashing spreads FNV's weak low bits over the table.
    std::size_t at = static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ULL) >> (64 - bits));
    while (seen[at].count != 0 && seen[at].hash != hash) at = (at + 1) & mask;
    // Because the table is never full, the linear probe always stops, either on this identity's
    // slot or on an empty one.
    seen[at].hash = hash;
    const std::size_t occurrence = ++seen[at].count;
    // The format pads the hash to 16 hex digits, so every computed fingerprint has the same shape.
    out.push_back(f.fingerprint.empty() ? fmt::format("{:016x}:{}", hash, occurrence)
                                        : f.fingerprint);
  }
  return out;
}

void assign_fingerprints(std::vector<Finding>& findings) {
  std::vector<std::string> prints = finding_fingerprints(findings);
  // Only the fingerprint field is replaced. Findings that already had a fingerprint get the same
  // value back.
  for (std::size_t i = 0; i < findings.size(); ++i) findings[i].fingerprint = std::move(prints[i]);
}

std::vector<BaselineEntry> baseline_entries(const std::vector<Finding>& findings) {
  // Fingerprints are computed before sorting, so occurrence numbers follow the order of the
  // findings and not the order of the file.
  const std::vector<std::string> prints = finding_fingerprints(findings);
  std::vector<BaselineEntry> entries;
  entries.reserve(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    entries.push_back(BaselineEntry{std::string(f.code), f.requirement_id, f.stage,
                                    std::string(f.path), f.message, prints[i]});
  }
  // Sorting by code, path and fingerprint makes the order of the written entries independent of
  // the order in which findings were found.
  std::sort(entries.begin(), entries.end(), [](const BaselineEntry& a, const BaselineEntry& b) {
    return std::tie(a.code, a.path, a.fingerprint) < std::tie(b.code, b.path, b.fingerprint);
  });
  return entries;
}

std::string render_baseline(const std::vector<BaselineEntry>& entries) {
  // nlohmann's objects keep their keys sorted, so the text depends on the
  // entries alone.
  nlohmann::json list = nlohmann::json::array();
  for (const BaselineEntry& e : entries) {
    list.push_back({{"code", e.code},
                    {"requirementId", e.requirement_id},
                    {"stage", e.stage},
                    {"path", e.path},
                    {"message", e.message},
                    {"fingerprint", e.fingerprint}});
  }
  // Besides the entries, the root records the format version that parse_baseline checks and the
  // tool version it requires.
  const nlohmann::json root = {{"formatVersion", kBaselineFormat},
                               {"tool", {{"name", "vouchline"}, {"version", VOUCHLINE_VERSION}}},
                               {"entries", std::move(list)}};
  // Bytes that are not UTF-8 (a file name, say) are repaired, not refused:
  // the file must always be written and always parse.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Result<Baseline> parse_baseline(std::string_view text, std::string_view source) {
  nlohmann::json root;
  try {
    // The reader throws parse_error for bad syntax and other json exceptions for values it cannot
    // hold.
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // The parser counts bytes from 1 and reports size+1 when it reaches the end of the input.
    // Subtracting 1 gives the offset, so a position past the last byte means the text ended early.
    const std::string where = fmt::format("{}:{}", source, place_of(text, error.byte - 1));
    // Text that is empty or holds only whitespace is reported as cut short, like text the parser
    // ran out of.
    if (error.byte > text.size() || text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      return content_error(where, fmt::format("syntax: found the text cut short (it ends inside "
                                              "the JSON); allowed: a whole baseline; {}",
                                              kRewrite));
    }
    return content_error(where, fmt::format("syntax: found invalid JSON ({}); allowed: a JSON "
                                            "object as `vouchline baseline` writes it",
                                            printable(parser_reason(error.what()))));
  } catch (const nlohmann::json::exception& error) {
    // A number too large for any JSON number type ("1e999") is refused by
    // the reader as out of range, not as a syntax error, and carries no place.
    return content_error(source, fmt::format("syntax: found invalid JSON ({}); allowed: a JSON "
                                             "object as `vouchline baseline` writes it",
                                             printable(parser_reason(error.what()))));
  }
  if (!root.is_object()) {
    return content_error(source, fmt::format("baseline: found {}; allowed: a JSON object as "
                                             "`vouchline baseline` writes it",
                                             found_json(root)));
  }
  const auto version = root.find("formatVersion");
  // A formatVersion that is a string or a non-integer number, such as 2.0, is refused before it is
  // read.
  if (version == root.end() || !version->is_number_integer()) {
    return content_error(source, fmt::format("formatVersion: found {}; allowed: {}",
                                             version == root.end() ? "no value (the member is "
                                                                     "missing)"
                                                                   : found_json(*version),
                                             kBaselineFormat));
  }
  const std::int64_t format = version->get<std::int64_t>();
  // An older format is refused rather than read; the remedy is to rewrite the file.
  if (format < kBaselineFormat) {
    return content_error(source, fmt::format("formatVersion: found {}, an older format; allowed: "
                                             "{}; {}",
                                             format, kBaselineFormat, kRewrite));
  }
  if (format > kBaselineFormat) {
    return content_error(source, fmt::format("formatVersion: found {}, a newer format than this "
                                             "vouchline ({}) reads; allowed: {}; upgrade "
                                             "vouchline, or {}",
                                             format, VOUCHLINE_VERSION, kBaselineFormat, kRewrite));
  }
  Baseline baseline;
  // Only tool.version is required; tool.name is not read.
  const auto tool = root.find("tool");
  if (tool == root.end() || !tool->is_object()) {
    return content_error(source, fmt::format("tool: found {}; allowed: an object with the "
                                             "version that wrote the file",
                                             tool == root.end() ? "no value (the member is "
                                                                  "missing)"
                                                                : found_json(*tool)));
  }
  auto tool_version = string_member(*tool, "version", "tool", source);
  if (!tool_version) return tool_version.error();
  baseline.tool_version = std::move(tool_version).value();
  const auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_array()) {
    return content_error(source, fmt::format("entries: found {}; allowed: an array",
                                             entries == root.end() ? "no value (the member is "
                                                                     "missing)"
                                                                   : found_json(*entries)));
  }
  // apply_baseline matches by fingerprint alone, so two entries with one fingerprint could not be
  // told apart. The second one is refused with its index.
  std::unordered_set<std::string> prints;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    auto entry = read_entry((*entries)[i], i, source);
    if (!entry) return entry.error();
    if (!prints.insert(entry.value().fingerprint).second) {
      return content_error(
          source, fmt::format("entries[{}] fingerprint: found {} a second time; "
                              "allowed: each finding once; {}",
                              i, double_quoted(printable(entry.value().fingerprint)), kRewrite));
    }
    // Entries keep the order they have in the file.
    baseline.entries.push_back(std::move(entry).value());
  }
  return baseline;
}

Result<Baseline> load_baseline(const std::string& project_root, const std::string& path,
                               std::string_view shown) {
  namespace fs = std::filesystem;
  constexpr std::string_view kWhat = "cannot read the baseline";
  const std::string where(shown);
  std::error_code ec;
  // The path is normalized by text only; links are resolved below, through real_path on the
  // directory.
  const fs::path full = fs::absolute(path, ec).lexically_normal();
  if (ec) return io_error(where, kWhat, ec.value());
  const std::string name = full.filename().string();
  // A path ending in a separator, ".", or ".." has no file name to read.
  if (name.empty() || name == "." || name == "..") {
    return io_error(where, fmt::format("{}: it names a directory; allowed: a file", kWhat));
  }
  // An empty result is taken as failure, with errno as the reason.
  const std::string real_root = real_path(project_root);
  if (real_root.empty()) return io_error(project_root, kWhat, errno);
  // Only the parent directory is resolved here. Whether the file itself links outside the project
  // is reported by read_inside_project through `outside`.
  const std::string real_dir = real_path(full.parent_path().string());
  if (real_dir.empty()) return io_error(where, kWhat, errno);
  if (!inside(real_root, real_dir)) {
    return io_error(where, fmt::format("{}: it lies outside the project; allowed: a file inside "
                                       "the project",
                                       kWhat));
  }
  const std::string dir_rel = fs::path(real_dir).lexically_relative(real_root).string();
  // For root "/p" and directory "/p/ci", the relative path of "base.json" is "ci/base.json". For a
  // directory equal to the root, it is just the name.
  const std::string rel = dir_rel == "." ? name : dir_rel + "/" + name;
  std::string outside;
  const FileContent file = read_inside_project(real_root, rel, outside);
  if (!outside.empty()) {
    return io_error(where, fmt::format("{}: it is a symbolic link to {}, outside the project; "
                                       "allowed: a file inside the project",
                                       kWhat, outside));
  }
  if (file.error == EFBIG) {
    // The limit is shown in MiB by shifting the byte count right by 20.
    return io_error(where, fmt::format("{}: larger than {} MiB; allowed: a baseline file as "
                                       "`vouchline baseline` writes it",
                                       kWhat, kMaxFileBytes >> 20));
  }
  if (file.error != 0) return io_error(where, fmt::format("{}: {}", kWhat, file.reason));
  // Parse messages name the path as the user wrote it, not its resolved form.
  return parse_baseline(file.text, shown);
}

void apply_baseline(const Baseline& baseline, CheckReport& report) {
  // The views point into the baseline's entries, which outlive both sets.
  std::unordered_set<std::string_view> accepted;
  for (const BaselineEntry& e : baseline.entries) accepted.insert(e.fingerprint);
  std::unordered_set<std::string_view> matched;
  std::vector<Finding> kept;
  for (Finding& f : report.findings) {
    // A finding whose fingerprint is in the baseline moves to baselined; every other finding
    // stays, in its original order.
    if (const auto it = accepted.find(f.fingerprint); it != accepted.end()) {
      matched.insert(*it);  // views the baseline's entry, which outlives the set
      report.baselined.push_back(std::move(f));
    } else {
      kept.push_back(std::move(f));
    }
  }
  // This replaces the moved-from findings left in the report.
  report.findings = std::move(kept);
  for (const BaselineEntry& e : baseline.entries) {
    // Entries that no current finding matched are reported as fixed.
    if (matched.count(e.fingerprint) == 0) report.baseline_fixed.push_back(e);
  }
}

}  // namespace vouchline
