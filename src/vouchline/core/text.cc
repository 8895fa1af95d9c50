/*
 * Reads UTF-8 one step at a time and builds the escapers declared in the header on top of that
 * step: JSON, HTML, terminal, message quoting and TOML. next_utf8 is the only decoder; valid_utf8,
 * append_json_string and html_text walk the text with it and advance by step.length each time, so
 * a broken sequence is passed over as the longest start that could still have become a character.
 * printable, double_quoted and the TOML escapers work byte by byte instead, and they pass bytes at
 * or above 0x80 through unchanged, except that printable escapes C2-led C1 controls.
 */
#include "vouchline/core/text.h"

#include <algorithm>

#include <fmt/format.h>

namespace vouchline {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Marks that reorder the text around them.
bool bidi_control(std::int32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

Utf8Step next_utf8(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  // An ASCII byte is its own code point, one byte long.
  if (b0 < 0x80) return {b0, 1};
  // The length of the sequence, its lead's bits, and the range the second
  // byte must fall in: narrower after E0, ED, F0 and F4, which is what keeps
  // out overlong forms, surrogates and values past U+10FFFF.
  std::size_t length = 0;
  std::int32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong two-byte forms; a stray
  // continuation byte (80..BF) and F5..FF fall through to the empty step.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F;
    // For example, E0 80 80 would encode a value below U+0800, so after E0 the second byte must be
    // at least A0; after ED it must be at most 9F, which keeps out the surrogates D800..DFFF.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07;
    // After F0, a second byte of at least 90 keeps out values below U+10000; after F4, a second
    // byte of at most 8F keeps out values past U+10FFFF.
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    // A default step is {-1, 1}: a single bad byte.
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    // Cut off by the end, the step takes the k bytes read so far: "E2 82" at the end gives {-1,
    // 2}.
    if (at + k >= text.size()) return {-1, k};
    const auto b = static_cast<unsigned char>(text[at + k]);
    // The byte that breaks the sequence is not taken, so the next step begins at it: "F0 9F 98 A"
    // gives {-1, 3} and then 'A'.
    if (b < low || b > high) return {-1, k};
    // Only the second byte has a narrowed range; the later ones take any continuation byte.
    low = 0x80, high = 0xBF;
    // For C3 A9: the lead gives 3, and (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // 0xE9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view utf8_prefix(std::string_view text, std::size_t max) {
  if (max >= text.size()) return text;
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return text.substr(0, max);
}

bool valid_utf8(std::string_view text) {
  // Empty text is valid: the loop never runs.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = next_utf8(text, i);
    if (step.code_point < 0) return false;
    i += step.length;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Characters that need nothing are copied a run at a time.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Plain printable ASCII stays in the pending run and is copied later in one append.
    if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
      ++i;
      continue;
    }
    std::size_t length = 1;
    if (byte >= 0x80) {
      const Utf8Step step = next_utf8(text, i);
      // A whole valid character also stays in the run, unescaped.
      if (step.code_point >= 0) {
        i += step.length;
        continue;
      }
      // A broken sequence is replaced as a whole, so one U+FFFD covers all step.length bytes.
      length = step.length;
    }
    // The run before the byte that needs escaping is flushed first, which keeps the output in
    // order.
    out.append(text.substr(run, i - run));
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // DEL (0x7F) never gets here: it is copied raw with the run, which JSON allows. A byte of
        // 0x80 or more reaches this branch only as a broken sequence.
        if (byte < 0x20) {
          out += fmt::format("\\u{:04x}", byte);
        } else {
          out += kReplacement;
        }
    }
    i += length;
    // The next run starts after the bytes just escaped or replaced.
    run = i;
  }
  out.append(text.substr(run));
  out += '"';
}

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, length] = next_utf8(text, i);
    // The markup characters are all ASCII, so matching on the decoded code point finds them.
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case -1:
        // One mark per byte, where JSON gives one per broken sequence: the
        // page shows how many bytes were lost.
        for (std::size_t k = 0; k < length; ++k) out += kReplacement;
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (cp >= 0x80 && cp <= 0x9F) {
          out += fmt::format("\\xc2\\x{:02x}", cp);
        } else if (bidi_control(cp)) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          // Any other character is copied as its original bytes.
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // At the end `next` is 0, so a lone C2 in last place passes through unchanged.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // C1 controls: terminals act on them as they do on ESC sequences.
      out += fmt::format("\\xc2\\x{:02x}", next);
      // The second byte of the C1 pair has already been written, so it is skipped.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string double_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace {

// toml_escaped(), with '"' and '\\' escaped too when `quoting`.
std::string toml_text(std::string_view text, bool quoting) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += quoting ? "\\\"" : "\"";
        break;
      case '\\':
        out += quoting ? "\\\\" : "\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{:04X}", byte);
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace

std::string toml_escaped(std::string_view text) {
  return toml_text(text, false);
}

std::string toml_quoted(std::string_view text) {
  return "\"" + toml_text(text, true) + "\"";
}

bool is_taggable_id(std::string_view id) {
  // is_id_char accepts only ASCII, so any byte of a multi-byte character makes the id untaggable.
  if (id.empty() || !is_id_char(id.front(), true)) return false;
  return std::all_of(id.begin() + 1, id.end(), [](char c) { return is_id_char(c, false); });
}

}  // namespace vouchline
