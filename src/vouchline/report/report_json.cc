#include <algorithm>

#include <nlohmann/json.hpp>

#include "vouchline/report/report.h"
#include "vouchline/report/report_pieces.h"

namespace vouchline {
namespace {

// Writes pretty-printed JSON (two-space indent, as nlohmann's dump(2) would)
// straight into text. A report may list millions of tags; building a JSON tree
// first took several times the memory and time of the scan itself.
class JsonWriter {
 public:
  explicit JsonWriter(ReportPieces& pieces) : pieces_(pieces), out_(pieces.text()) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // A member name; the value written next belongs to it.
  void key(std::string_view name) {
    item();
    quoted(name);
    out_ += ": ";
    after_key_ = true;
  }

  void value(std::string_view text) {
    item();
    quoted(text);
  }
  void value(const char* text) { value(std::string_view(text)); }
  void value(bool flag) {
    item();
    out_ += flag ? "true" : "false";
  }
  void value(std::size_t number) {
    item();
    out_ += std::to_string(number);
  }
  void null() {
    item();
    out_ += "null";
  }

  void newline() { out_ += '\n'; }

  bool flush(bool at_end = false) { return pieces_.flush(at_end); }

 private:
  // Starts a value or member: a comma after an earlier one, then a new line
  // at the current depth, unless it follows its key.
  void item() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_ += ',';
      first_.back() = false;
      out_ += '\n';
      out_.append(2 * first_.size(), ' ');
    }
  }

  void open(char bracket) {
    item();
    out_ += bracket;
    first_.push_back(true);
  }

  void close(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) {
      out_ += '\n';
      out_.append(2 * first_.size(), ' ');
    }
    out_ += bracket;
  }

  // JSON string escapes; bytes that are not valid UTF-8 become U+FFFD so the
  // output always parses. Paths repeat for every tag of a file: the last one
  // is kept escaped.
  void quoted(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\';
    });
    if (plain) {
      out_ += '"';
      out_ += text;
      out_ += '"';
      return;
    }
    if (text != last_raw_) {
      last_raw_.assign(text);
      last_quoted_ =
          nlohmann::json(last_raw_).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out_ += last_quoted_;
  }

  ReportPieces& pieces_;
  std::string& out_;         // the pieces' text, written straight into
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
  std::string last_raw_;
  std::string last_quoted_;
};

void write_finding(JsonWriter& w, const Finding& f) {
  w.begin_object();
  w.key("code");
  w.value(f.code);
  w.key("criterion");
  w.value(f.criterion);
  w.key("severity");
  w.value(f.severity);
  w.key("requirementId");
  w.value(f.requirement_id);
  w.key("stage");
  w.value(f.stage);
  w.key("path");
  w.value(f.path);
  w.key("line");
  w.value(f.line);
  w.key("message");
  w.value(f.message);
  w.end_object();
}

void write_requirement(JsonWriter& w, const RequirementStatus& req) {
  w.begin_object();
  w.key("id");
  w.value(req.id);
  w.key("title");
  w.value(req.title);
  w.key("inScope");
  w.value(req.in_scope);
  w.key("requiredStages");
  w.begin_array();
  for (const StageStatus& stage : req.stages) {
    if (stage.required) w.value(stage_name(stage.stage));
  }
  w.end_array();
  w.key("complete");
  w.value(req.complete());
  w.key("stages");
  w.begin_object();
  for (const StageStatus& stage : req.stages) {
    w.key(stage_name(stage.stage));
    w.begin_object();
    w.key("required");
    w.value(stage.required);
    w.key("complete");
    w.value(stage.complete);
    w.key("tags");
    w.begin_array();
    for (const TagSite& site : stage.tags) {
      w.begin_object();
      w.key("path");
      w.value(site.path);
      w.key("line");
      w.value(site.line);
      w.key("misplaced");
      w.value(site.misplaced);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_object();
  w.end_object();
}

}  // namespace

bool write_json(const CheckReport& report, const TextSink& sink) {
  ReportPieces pieces(sink);
  JsonWriter w(pieces);
  w.begin_object();
  w.key("tool");
  w.begin_object();
  w.key("name");
  w.value("vouchline");
  w.key("version");
  w.value(VOUCHLINE_VERSION);
  w.end_object();
  w.key("passed");
  w.value(!report.failed());
  w.key("findings");
  w.begin_array();
  for (const Finding& f : report.findings) {
    write_finding(w, f);
    w.flush();
  }
  w.end_array();
  w.key("requirements");
  w.begin_array();
  for (const RequirementStatus& req : report.requirements) {
    write_requirement(w, req);
    w.flush();
  }
  w.end_array();
  w.key("unjudgedFiles");
  w.begin_array();
  for (const UnjudgedFile& file : report.unjudged_files) {
    w.begin_object();
    w.key("path");
    w.value(file.path);
    w.key("language");
    w.value(file.language);
    w.key("tags");
    w.value(file.tags);
    w.end_object();
    w.flush();
  }
  w.end_array();
  w.key("skippedLinks");
  w.begin_array();
  for (const SkippedLink& link : report.skipped_links) {
    w.begin_object();
    w.key("path");
    w.value(link.path);
    w.key("reason");
    w.value(link.reason);
    w.end_object();
    w.flush();
  }
  w.end_array();
  w.key("skippedUnknownTypes");
  w.begin_array();
  for (const UnknownType& type : report.unknown_types) {
    w.begin_object();
    w.key("kind");
    w.value(type.kind);
    w.key("files");
    w.value(type.files);
    w.end_object();
    w.flush();
  }
  w.end_array();
  w.key("settings");
  w.begin_object();
  w.key("enforce");
  w.value(report.placement.enforce ? "on" : "off");
  w.key("moduleBanner");
  w.value(report.placement.accept_module_banner ? "accept" : "reject");
  w.key("ids");
  w.begin_array();
  for (const std::string& id : report.scoped_ids) w.value(id);
  w.end_array();
  w.key("changedSince");
  if (report.changed_since) {
    w.value(*report.changed_since);
  } else {
    w.null();
  }
  w.end_object();
  const Summary& s = report.summary;
  w.key("summary");
  w.begin_object();
  w.key("filesScanned");
  w.value(s.files_scanned);
  w.key("linksSkipped");
  w.value(s.links_skipped);
  w.key("filesSkippedUnknownType");
  w.value(s.files_unknown_type);
  w.key("taggedFiles");
  w.value(s.tagged_files);
  w.key("tags");
  w.value(s.tags);
  w.key("requirementsInScope");
  w.value(s.requirements_in_scope);
  w.key("requirementsComplete");
  w.value(s.requirements_complete);
  w.key("findings");
  w.value(report.findings.size());
  // With --changed-since, the files whose tags were judged; null without it.
  w.key("filesChanged");
  if (report.changed_since) {
    w.value(s.files_changed);
  } else {
    w.null();
  }
  w.end_object();
  w.end_object();
  w.newline();
  return w.flush(true);
}

std::string render_json(const CheckReport& report) {
  return whole_text(report, write_json);
}

}  // namespace vouchline
