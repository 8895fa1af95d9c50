#include "vouchline/sources/markdown_requirements.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vouchline/core/spelling.h"
#include "vouchline/lex/markdown.h"
#include "vouchline/sources/fields.h"

namespace vouchline {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr std::size_t kStages = 0;
constexpr std::size_t kParents = 1;
constexpr std::size_t kLevel = 2;
constexpr std::array<std::string_view, 3> kKeys = {"Stages", "Parents", "Level"};
constexpr std::string_view kKeyList = "Stages, Parents, Level, Justified-<stage>";
// "Justified-unit: Verified on the test rig": a stage that no tag covers, and why.
constexpr std::string_view kJustifiedPrefix = "Justified-";

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A line "Key: value", both parts pointing into the line.
struct AttributeLine {
  std::string_view key;
  std::string_view value;  // trimmed; may be empty
};

// The key is a word of letters, digits, '-' and '_' right before a colon
// that ends the line or stands before whitespace, so that prose with an
// address in it ("https://…") reads as no attribute.
std::optional<AttributeLine> attribute_line(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && is_blank(line[begin])) ++begin;
  std::size_t colon = begin;
  while (colon < line.size() && is_key_char(line[colon])) ++colon;
  if (colon == begin || colon == line.size() || line[colon] != ':') return std::nullopt;
  if (colon + 1 < line.size() && !is_blank(line[colon + 1])) return std::nullopt;
  return AttributeLine{line.substr(begin, colon - begin), trim_blanks(line.substr(colon + 1))};
}

// Reads a document line by line in one pass, beside its line kinds and
// headings: a requirement heading opens a requirement, which then takes its
// attribute block and its text until a heading ends it.
class SpecReader {
 public:
  SpecReader(std::string_view text, std::string_view source)
      : t_(text.substr(0, kBom.size()) == kBom ? text.substr(kBom.size()) : text),
        source_(source),
        blocks_(read_markdown_blocks(t_)),
        headings_(read_markdown_headings(t_, blocks_)) {
    out_.reserve(headings_.size());
    ids_.reserve(headings_.size());
  }

  Result<std::vector<Requirement>> run() && {
    std::size_t next_heading = 0;
    std::size_t heading_last = 0;  // the last line of the heading being passed
    bool heading_is_text = false;  // it stands in a requirement's text
    std::size_t begin = 0;
    for (std::size_t i = 0; i < blocks_.lines.size(); ++i) {
      std::size_t end = t_.find('\n', begin);
      if (end == std::string_view::npos) end = t_.size();
      const std::size_t line = i + 1;
      if (next_heading < headings_.size() && headings_[next_heading].line == line) {
        const MarkdownHeading& heading = headings_[next_heading++];
        heading_is_text = on_heading(heading, begin);
        heading_last = heading.last_line;
      }
      if (line <= heading_last) {
        if (heading_is_text) append_text(begin, end);
      } else {
        on_line(blocks_.lines[i], begin, end, line);
      }
      begin = end + 1;
    }
    finish();
    if (!problems_.empty()) return std::move(problems_).error(source_);
    return std::move(out_);
  }

 private:
  enum class Attributes { first_line, block, done };

  SourcePosition at(std::size_t line, std::size_t line_begin, const char* where) const {
    return {line, static_cast<std::size_t>(where - t_.data()) - line_begin + 1};
  }

  // Returns whether the heading's lines are text of the open requirement.
  bool on_heading(const MarkdownHeading& heading, std::size_t line_begin) {
    const std::optional<BracketedId> declared = bracketed_id(heading.text);
    if (declared) {
      finish();
      open(heading, *declared, line_begin);
      return false;
    }
    if (!collecting_) return false;
    if (heading.level <= level_) {
      finish();
      return false;
    }
    attributes_ = Attributes::done;
    return true;
  }

  void open(const MarkdownHeading& heading, const BracketedId& declared, std::size_t line_begin) {
    Requirement requirement;
    requirement.id = std::string(declared.id);
    requirement.line = heading.line;
    requirement.id_line = heading.line;
    requirement.stages_named = false;
    requirement.source = std::string(source_);
    const auto rest_begin = static_cast<std::size_t>(declared.rest.data() - t_.data());
    append_uncovered(requirement.title, rest_begin, rest_begin + declared.rest.size());
    collapse_blanks(requirement.title);
    // The id as it stands in the text: a view that stays valid.
    check_id(declared.id, at(heading.line, line_begin, declared.id.data()), "requirement id", ids_,
             problems_);
    out_.push_back(std::move(requirement));
    collecting_ = true;
    level_ = heading.level;
    attributes_ = Attributes::first_line;
    pending_blank_ = false;
    key_lines_.fill(0);
  }

  void finish() {
    if (!collecting_) return;
    std::string& text = out_.back().text;
    std::size_t lead = 0;
    while (lead < text.size() && is_blank(text[lead])) ++lead;
    text.erase(0, lead);
    collecting_ = false;
  }

  void on_line(MdLine kind, std::size_t begin, std::size_t end, std::size_t line) {
    if (!collecting_ || kind == MdLine::comment) return;
    if (kind == MdLine::blank) {
      attributes_ = Attributes::done;
      pending_blank_ = !out_.back().text.empty();
      return;
    }
    const std::string_view text = t_.substr(begin, end - begin);
    if (attributes_ == Attributes::first_line) {
      const bool opens = kind == MdLine::paragraph && attribute_line(text).has_value();
      attributes_ = opens ? Attributes::block : Attributes::done;
    }
    if (attributes_ == Attributes::block) {
      read_attribute(text, begin, line);
      return;
    }
    append_text(begin, end);
  }

  void read_attribute(std::string_view text, std::size_t begin, std::size_t line) {
    const std::optional<AttributeLine> attribute = attribute_line(text);
    if (!attribute) {
      const std::string_view shown = trim_blanks(text);
      problems_.add(at(line, begin, shown.data()), "attribute line", quoted_found(shown),
                    fmt::format("\"Key: value\" lines ({}) up to the first blank line", kKeyList));
      return;
    }
    const SourcePosition key_at = at(line, begin, attribute->key.data());
    if (attribute->key.size() >= kJustifiedPrefix.size() &&
        same_but_case(attribute->key.substr(0, kJustifiedPrefix.size()), kJustifiedPrefix)) {
      read_justified(*attribute, key_at);
      return;
    }
    std::size_t key = 0;
    while (key < kKeys.size() && !same_but_case(attribute->key, kKeys[key])) ++key;
    if (key == kKeys.size()) {
      std::string allowed(kKeyList);
      for (const std::string_view known : kKeys) {
        if (spelling_distance(attribute->key, known, 2) <= 2) {
          allowed += fmt::format("; did you mean {}?", known);
          break;
        }
      }
      problems_.add(key_at, attribute->key, "an unknown key", allowed);
      return;
    }
    if (key_lines_[key] != 0) {
      problems_.add(
          key_at, kKeys[key],
          fmt::format("a second {} line (the first is line {})", kKeys[key], key_lines_[key]),
          "each key once");
      return;
    }
    key_lines_[key] = line;
    Requirement& requirement = out_.back();
    const std::string_view value = attribute->value;
    const auto entry_at = [&](std::size_t offset) {
      return at(line, begin, value.data() + offset);
    };
    if (key == kStages) {
      requirement.stages_named = true;
      requirement.stages_at = value.empty() ? key_at : entry_at(0);
      for_each_listed(value, [&](std::string_view stage, std::size_t offset) {
        add_stage(stage, entry_at(offset), kKeys[kStages], requirement, problems_);
      });
    } else if (key == kParents) {
      if (!value.empty()) requirement.parents_at = entry_at(0);
      for_each_listed(value, [&](std::string_view parent, std::size_t offset) {
        add_parent(parent, entry_at(offset), kKeys[kParents], requirement, problems_);
      });
    } else if (key == kLevel) {
      requirement.level = std::string(value);
    }
  }

  // A "Justified-<stage>: reason" line: the stage must be one, named once,
  // and the reason must say something.
  void read_justified(const AttributeLine& attribute, SourcePosition key_at) {
    const std::string_view name = attribute.key.substr(kJustifiedPrefix.size());
    const std::optional<Stage> stage = parse_stage(name);
    if (!stage) {
      std::string allowed = "Justified-doc, Justified-impl, Justified-unit, Justified-int";
      const std::string_view nearest = nearest_stage(name);
      if (!name.empty() && spelling_distance(name, nearest, 2) <= 2) {
        allowed += fmt::format("; did you mean Justified-{}?", nearest);
      }
      problems_.add(key_at, attribute.key, "an unknown stage", allowed);
      return;
    }
    std::vector<Justification>& justified = out_.back().justified;
    const auto earlier = std::find_if(justified.begin(), justified.end(),
                                      [&](const Justification& j) { return j.stage == *stage; });
    if (earlier != justified.end()) {
      problems_.add(key_at, attribute.key,
                    fmt::format("a second line for {} (the first is line {})", stage_name(*stage),
                                earlier->at.line),
                    "each stage justified once");
      return;
    }
    if (attribute.value.empty()) {
      problems_.add(key_at, attribute.key, "an empty reason",
                    "the reason no tag covers the stage, such as \"Justified-unit: Verified on "
                    "the test rig\"");
      return;
    }
    const auto place = std::find_if(justified.begin(), justified.end(),
                                    [&](const Justification& j) { return j.stage > *stage; });
    justified.insert(place, Justification{*stage, std::string(attribute.value), key_at});
  }

  // Adds a line to the open requirement's text, HTML comments left out; a
  // line that holds nothing else adds nothing.
  void append_text(std::size_t begin, std::size_t end) {
    std::string& text = out_.back().text;
    const std::size_t mark = text.size();
    if (!text.empty()) text += pending_blank_ ? "\n\n" : "\n";
    const std::size_t line_start = text.size();
    append_uncovered(text, begin, end);
    while (text.size() > line_start && is_blank(text.back())) text.pop_back();
    if (text.size() == line_start) {
      text.resize(mark);
      return;
    }
    pending_blank_ = false;
  }

  // Appends t_[begin, end) without the parts inside HTML comments. Comments
  // are met in text order, so one cursor serves the whole document.
  void append_uncovered(std::string& out, std::size_t begin, std::size_t end) {
    const std::vector<Span>& comments = blocks_.comments;
    while (comment_ < comments.size() && comments[comment_].end <= begin) ++comment_;
    std::size_t from = begin;
    for (std::size_t c = comment_; c < comments.size() && comments[c].begin < end; ++c) {
      if (comments[c].begin > from) out.append(t_.substr(from, comments[c].begin - from));
      from = std::max(from, comments[c].end);
    }
    if (from < end) out.append(t_.substr(from, end - from));
  }

  std::string_view t_;
  std::string_view source_;
  MarkdownBlocks blocks_;
  std::vector<MarkdownHeading> headings_;
  std::vector<Requirement> out_;
  SourceProblems problems_;
  DeclaredIds ids_;
  std::size_t comment_ = 0;  // the first comment that may reach the line being read
  // The requirement being read, when collecting_: out_.back().
  bool collecting_ = false;
  int level_ = 0;
  Attributes attributes_ = Attributes::done;
  bool pending_blank_ = false;                         // a blank line waits before the next text
  std::array<std::size_t, kKeys.size()> key_lines_{};  // where each key was given, 0 if not
};

}  // namespace

Result<std::vector<Requirement>> read_markdown_requirements(std::string_view text,
                                                            std::string_view source) {
  return SpecReader(text, source).run();
}

}  // namespace vouchline
