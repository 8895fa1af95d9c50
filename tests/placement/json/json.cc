/*
 * Reads one JSON document from text into an nlohmann::json tree using a hand-written
 * recursive-descent Reader, and offers lookups and comparisons that never throw. read_document
 * builds a fresh Reader over the text. document() then skips white space, reads one value and
 * rejects anything left after it. Each read_* method advances the shared position pos_; on failure
 * it stores a JsonError in error_ and returns false, so callers only pass false upward and
 * document() returns the stored error. The accessors return a static null for missing members or
 * elements, so lookups can be chained through values of any kind.
 */
#include "placement/json/json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "placement/harness/render.h"

namespace placement {

namespace {

// A single static null that outlives every call, so member and element can return a reference even
// when nothing is found.
const nlohmann::json& null_value() {
  static const nlohmann::json null;
  return null;
}

// Most containers that may be open at once; each object or array adds one to depth, so 129 nested
// brackets fail instead of exhausting the stack.
constexpr int kDepthLimit = 128;

// A recursive-descent reader that keeps exact positions and reasons, and
// builds the value tree as it goes.
class Reader {
 public:
  // Holds only a view: the text must stay alive for as long as the Reader is used.
  explicit Reader(std::string_view text) : text_(text) {}

  std::variant<nlohmann::json, JsonError> document() {
    skip_space();
    nlohmann::json value;
    // Every path that returns false has already stored error_, so it can be returned as it is.
    if (!read_value(value, 0)) return error_;
    skip_space();
    // Only white space may follow the value; for "{} x" pos_ stops at index 3 and the error names
    // column 4.
    if (pos_ < text_.size()) return error_at(pos_, "trailing characters");
    return value;
  }

 private:
  // Chooses the kind from the first byte alone. depth counts the containers already open around
  // this value and is checked only in read_object and read_array.
  bool read_value(nlohmann::json& out, int depth) {
    if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
    switch (text_[pos_]) {
      case '{':
        return read_object(out, depth);
      case '[':
        return read_array(out, depth);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        return read_word("true", out, true);
      case 'f':
        return read_word("false", out, false);
      case 'n':
        return read_word("null", out, nullptr);
      default:
        if (text_[pos_] == '-' || is_digit(text_[pos_])) return read_number(out);
        return fail_at(pos_, "expected value");
    }
  }

  template <class V>
  bool read_word(std::string_view word, nlohmann::json& out, V value) {
    for (char expected : word) {
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
      if (text_[pos_] != expected) return fail_at(pos_, "expected ident");
      ++pos_;
    }
    out = value;
    return true;
  }

  bool read_object(nlohmann::json& out, int depth) {
    // Checked before the brace is consumed, so the error points at the bracket that would go one
    // level too deep.
    if (depth + 1 > kDepthLimit) return fail_at(pos_, "recursion limit exceeded");
    ++pos_;
    out = nlohmann::json::object();
    skip_space();
    // The empty object is handled before the loop, so a '}' met at the top of the loop can only
    // follow a comma and is reported as a trailing comma.
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
      if (text_[pos_] == '}') return fail_at(pos_, "trailing comma");
      if (text_[pos_] != '"') return fail_at(pos_, "key must be a string");
      std::string key;
      if (!read_string(key)) return false;
      skip_space();
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
      if (text_[pos_] != ':') return fail_at(pos_, "expected `:`");
      ++pos_;
      skip_space();
      nlohmann::json item;
      if (!read_value(item, depth + 1)) return false;
      // Assigning by key keeps the last of duplicate keys: {"a":1,"a":2} reads as {"a":2}.
      out[key] = std::move(item);
      skip_space();
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing an object");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return fail_at(pos_, "expected `,` or `}`");
    }
  }

  // Follows read_object without keys: the empty list is handled first, then items are separated by
  // commas, and a ']' right after a comma is a trailing comma.
  bool read_array(nlohmann::json& out, int depth) {
    if (depth + 1 > kDepthLimit) return fail_at(pos_, "recursion limit exceeded");
    ++pos_;
    out = nlohmann::json::array();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a list");
      if (text_[pos_] == ']') return fail_at(pos_, "trailing comma");
      nlohmann::json item;
      if (!read_value(item, depth + 1)) return false;
      out.push_back(std::move(item));
      skip_space();
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a list");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return fail_at(pos_, "expected `,` or `]`");
    }
  }

  // Called with pos_ on the opening quote and leaves pos_ just past the closing quote. Bytes from
  // 0x80 up are copied unchanged, so UTF-8 passes through byte for byte. Raw bytes below 0x20,
  // such as a newline, are refused.
  bool read_string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return fail_at(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
      const char escape = text_[pos_];
      // pos_ now points past the escape letter, which is why an unknown escape is reported at pos_
      // - 1: for "\q" that is column 3.
      ++pos_;
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!read_unicode_escape(out)) return false;
          break;
        default:
          return fail_at(pos_ - 1, "invalid escape");
      }
    }
  }

  // Reads the four hex digits after "\u"; a high surrogate must be followed
  // by an escaped low surrogate.
  bool read_hex4(std::uint32_t& unit) {
    // Accumulates the digits most significant first: "00e9" gives 0xE9. pos_ ends on the byte
    // after the last digit, so later errors use pos_ - 1 to point at that digit.
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
      const char c = text_[pos_];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return fail_at(pos_, "invalid escape");
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  bool read_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    std::uint32_t code = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The high surrogate must be followed at once by the bytes '\' and 'u'; running out of text
      // here is reported as EOF instead.
      if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
        if (pos_ >= text_.size()) return fail_eof("EOF while parsing a string");
        return fail_at(pos_, "unexpected end of hex escape");
      }
      pos_ += 2;
      std::uint32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF)
        return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
      code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  // Encodes code as one to four UTF-8 bytes; for 0xE9 the two-byte branch gives 0xC0|3 = 0xC3 and
  // 0x80|0x29 = 0xA9.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // First checks the number grammar: an optional minus, no leading zero, and digits required after
  // '.' and after an exponent mark. It then converts exactly the span it consumed.
  bool read_number(nlohmann::json& out) {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
    // A zero must stand alone before any fraction or exponent, so "01" fails at the '1', column 2.
    if (text_[pos_] == '0') {
      ++pos_;
      if (pos_ < text_.size() && is_digit(text_[pos_])) return fail_at(pos_, "invalid number");
    } else if (is_digit(text_[pos_])) {
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    } else {
      return fail_at(pos_, "invalid number");
    }
    bool is_float = false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(text_[pos_])) return fail_at(pos_, "invalid number");
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(text_[pos_])) return fail_at(pos_, "invalid number");
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    // Copied into a string because strtoll, strtoull and strtod need a terminated buffer, which
    // the view does not provide.
    const std::string literal(text_.substr(start, pos_ - start));
    if (!is_float) {
      // errno is reset because the conversions set it only on overflow; a nonzero value afterwards
      // sends the literal on to the float path.
      errno = 0;
      char* end = nullptr;
      if (literal[0] == '-') {
        const long long n = std::strtoll(literal.c_str(), &end, 10);
        if (errno == 0) {
          out = static_cast<std::int64_t>(n);
          return true;
        }
      } else {
        const unsigned long long n = std::strtoull(literal.c_str(), &end, 10);
        if (errno == 0) {
          // Values up to INT64_MAX are stored signed and only larger ones, up to
          // 18446744073709551615, unsigned; negatives go through strtoll, so -9223372036854775808
          // still fits.
          if (n <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
            out = static_cast<std::int64_t>(n);
          } else {
            out = static_cast<std::uint64_t>(n);
          }
          return true;
        }
      }
      // Beyond 64 bits: kept as a float, as a number with a fraction would be.
    }
    const double d = std::strtod(literal.c_str(), nullptr);
    // Only overflow to infinity is refused; for "1e999" pos_ is 5, so the error names column 5,
    // the last digit.
    if (std::isinf(d)) return fail_at(pos_ - 1, "number out of range");
    out = d;
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Skips exactly the four JSON white-space bytes; any other byte, including a form feed, is left
  // for the caller to reject.
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Position of the byte at `index`: its line, and its column from 1.
  JsonError error_at(std::size_t index, std::string reason) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return JsonError{std::move(reason), line, index - line_start + 1};
  }

  bool fail_at(std::size_t index, std::string reason) {
    error_ = error_at(index, std::move(reason));
    return false;
  }

  // At the end of input the column is that of the last byte read.
  bool fail_eof(std::string reason) {
    error_ = error_at(text_.size(), std::move(reason));
    error_.column -= 1;
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // Set by each fail_* call just before it returns false, and read only after such a return.
  JsonError error_;
};

}  // namespace

// The returned reference points into value or at the static null, so it lives as long as the more
// short-lived of the two.
const nlohmann::json& member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return null_value();
  const auto found = value.find(std::string(key));
  return found == value.end() ? null_value() : *found;
}

const nlohmann::json& element(const nlohmann::json& value, std::size_t index) {
  // A non-array and an index past the end both give null, so a bad index raises no exception.
  if (!value.is_array() || index >= value.size()) return null_value();
  return value[index];
}

bool json_equals_text(const nlohmann::json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

bool json_equals_integer(const nlohmann::json& value, std::int64_t number) {
  // Unsigned values above INT64_MAX can never match, which stops 18446744073709551615 from
  // comparing equal to -1 after a cast.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
           static_cast<std::int64_t>(n) == number;
  }
  // Floats never match, not even 1.0 or 1e0: the kind counts as well as the value.
  if (value.is_number_integer()) return value.get<std::int64_t>() == number;
  return false;
}

bool json_equals_bool(const nlohmann::json& value, bool flag) {
  return value.is_boolean() && value.get<bool>() == flag;
}

// The view points into value's own string and is valid only while value lives unchanged.
std::optional<std::string_view> as_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_ref<const std::string&>());
}

std::string describe(const JsonError& error) {
  return fmt::format("{} at line {} column {}", error.reason, error.line, error.column);
}

std::string debug_value(const JsonError& error) {
  // The reason goes through debug_text here, whereas describe prints it as it is.
  return fmt::format("Error({}, line: {}, column: {})", debug_text(error.reason), error.line,
                     error.column);
}

std::variant<nlohmann::json, JsonError> read_document(std::string_view text) {
  // A fresh Reader per call, so no position or error carries over from one document to the next.
  return Reader(text).document();
}

}  // namespace placement
