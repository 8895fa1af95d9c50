#pragma once

// JSON written straight into text, for the reports that list millions of tags:
// building a tree of values first took several times the memory and time of
// the scan itself.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vouchline/core/text.h"

namespace vouchline {

// Writes JSON into `out` as it goes: pretty-printed with a two-space indent
// (one member or element a line, "key": value), or compact (no spaces nor
// line breaks) inside a container begun compact. Strings are escaped by
// append_json_string(). The caller keeps the calls balanced; the writer only
// places commas, line breaks and indents.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  // A container; `compact` writes it, and everything in it, on one line.
  // Inside a compact container every container is compact.
  void begin_object(bool compact = false) { open('{', compact); }
  void end_object() { close('}'); }
  void begin_array(bool compact = false) { open('[', compact); }
  void end_array() { close(']'); }

  // A member name; the value written next belongs to it.
  JsonWriter& key(std::string_view name);

  void value(std::string_view text) {
    item();
    append_json_string(out_, text);
  }
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(bool flag) {
    item();
    out_ += flag ? "true" : "false";
  }
  void value(std::size_t number);
  // The value, or null without one.
  template <class T>
  void value(const std::optional<T>& maybe) {
    if (maybe) {
      value(*maybe);
    } else {
      item();
      out_ += "null";
    }
  }

  // A member holding a plain value: key(name) then value(v).
  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  // A member {"text": text}, the form of every message in SARIF.
  void text_member(std::string_view name, std::string_view text);

 private:
  struct Level {
    bool empty = true;  // nothing written in it yet
    bool compact = false;
  };

  // Starts a value or member: a comma after an earlier one, then (unless
  // compact) a new line at the current depth; nothing after its key.
  void item();
  void open(char bracket, bool compact);
  void close(char bracket);

  std::string& out_;
  std::vector<Level> levels_;  // the open containers, outermost first
  bool after_key_ = false;
};

}  // namespace vouchline
