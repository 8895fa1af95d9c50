#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// The table-driven reader: the comments and literals of `text` in order,
// following `syntax`. Linear in the text; an unterminated comment or literal
// runs to the end of the text (or of its line, for single-line literals).
std::vector<Span> lex(const Syntax& syntax, std::string_view text);

// The reader of the Make row. A recipe line (one starting with a tab, with
// its backslash continuations) goes to the shell as it stands, so it is read
// with `shell`; elsewhere Make has no quotes and "#" opens a comment up to the
// line end (carried on by a final backslash), unless written "\#".
std::vector<Span> read_make(const Syntax& shell, std::string_view text);

// ASCII helpers shared by the readers. Bytes of UTF-8 sequences count as word
// characters so identifiers in any script stay whole.
// By table: one load where the readers test every byte of a word.
inline constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (int u = 0; u < 256; ++u) {
    bytes[u] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               u == '_' || u >= 0x80;
  }
  return bytes;
}();
constexpr bool is_word_char(char c) {
  return kWordBytes[static_cast<unsigned char>(c)];
}
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace vouchline
