/*
 * Produces the quoted debug form of texts, and the typed debug form and compact plain form of JSON
 * values, for failure reports. Escaping walks the text byte by byte: it escapes quotes,
 * backslashes and the C0, DEL and C1 controls, and copies each other UTF-8 sequence whole. JSON
 * strings and object keys reuse that escaping.
 */
#include "placement/harness/render.h"

#include <fmt/format.h>

namespace placement {

namespace {

// Length of the UTF-8 sequence that starts with `lead`, or 1 when `lead`
// cannot start one; the text is shown as it is, so a stray byte passes.
std::size_t sequence_length(unsigned char lead) {
  // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, fall through to 1 and
  // are copied one at a time.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\0':
        out += "\\0";
        ++i;
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", byte);
      ++i;
      continue;
    }
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += fmt::format("\\u{{{:x}}}", next);
        i += 2;
        continue;
      }
    }
    // min keeps a sequence cut off by the end of the text from reading past it.
    const std::size_t length = std::min(sequence_length(byte), text.size() - i);
    out.append(text.substr(i, length));
    i += length;
  }
}

void append_debug_json(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "Null";
      return;
    case Type::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float:
      out += "Number(" + value.dump() + ")";
      return;
    case Type::string:
      out += "String(" + debug_text(value.get_ref<const std::string&>()) + ")";
      return;
    case Type::array: {
      out += "Array [";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        append_debug_json(out, item);
      }
      out += "]";
      return;
    }
    case Type::object: {
      out += "Object {";
      bool first = true;
      // nlohmann::json keeps objects in a std::map by default, so items() visits keys in ascending
      // byte order.
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(key);
        out += ": ";
        append_debug_json(out, member);
      }
      out += "}";
      return;
    }
    case Type::binary:
      out += "Null";
      return;
  }
}

}  // namespace

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text);
  out += '"';
  return out;
}

std::string debug_json(const nlohmann::json& value) {
  std::string out;
  append_debug_json(out, value);
  return out;
}

std::string plain_json(const nlohmann::json& value) {
  // Indent -1 gives the compact form, ensure_ascii false keeps non-ASCII bytes as they are, and
  // the replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace placement
