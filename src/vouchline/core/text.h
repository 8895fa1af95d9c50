#pragma once

// Text as every layer shows it: UTF-8 read with bad bytes found, one escaper
// per kind of output (JSON, HTML, the terminal), quoting for messages, and the
// rule for what a requirement id may hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vouchline {

// One step through UTF-8 text: a character, or bytes that make none.
struct Utf8Step {
  // The code point, or -1 when the bytes at the start make no character
  // (overlong forms, surrogates and values past U+10FFFF included).
  std::int32_t code_point = -1;
  // Bytes taken: the character's, or for -1 the longest start of a sequence
  // that could still have become one (at least 1), so that the next step
  // begins at the first byte that broke it.
  std::size_t length = 1;
};

// The step that starts at text[at]; `at` is less than text.size().
Utf8Step next_utf8(std::string_view text, std::size_t at);

// Whether `text` is UTF-8 throughout.
bool valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point below U+110000 (surrogates are
// the caller's to keep out).
void append_utf8(std::string& out, char32_t code_point);

// The start of `text` cut at `max` bytes without splitting a character: a cut
// before the end steps back while the byte at the cut is a UTF-8
// continuation byte (over stray ones too, with the byte before them).
std::string_view utf8_prefix(std::string_view text, std::size_t max);

// Appends `text` as a JSON string, quotes included: '"', '\\' and the
// control characters escaped ("\n", "\u001b"), and each run of bytes that
// makes no character (a Utf8Step of -1) as one U+FFFD, so the output always
// parses.
void append_json_string(std::string& out, std::string_view text);

// `text` as HTML text (also safe in a quoted attribute): markup characters as
// entities, each byte that is no part of a character as U+FFFD, control
// characters as \xNN (C1 ones as \xc2\xNN) and bidirectional marks as
// \uNNNN, so that no text becomes markup or reorders the page.
std::string html_text(std::string_view text);

// `text` with control characters shown escaped (ESC as \x1b, the C1 controls,
// whose UTF-8 is C2 80..C2 9F, as \xc2\xNN), so that no name or message can
// break a line or rewrite the terminal. Other bytes pass as they are.
std::string printable(std::string_view text);

// `text` in double quotes with '"' and '\\' escaped by a backslash; control
// characters are left for printable() on the whole line.
std::string double_quoted(std::string_view text);

// Control characters as a TOML basic string writes them ("\n", "\t", "\r",
// "\u001B"), so that what the user wrote stays visible and a message stays
// one line; quotes and backslashes as they are.
std::string toml_escaped(std::string_view text);

// `text` as a TOML basic string: toml_escaped() with '"' and '\\' escaped
// too, in double quotes.
std::string toml_quoted(std::string_view text);

// Whether `c` may stand in a requirement id: letters, digits, and after the
// first character also '-', '_', '.' and ':'. Inline: the tag reader asks it
// of every byte of every id it reads.
constexpr bool is_id_char(char c, bool first) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || (!first && (c == '-' || c == '_' || c == '.' || c == ':'));
}

// Whether `id` can be written inside a tag "[stage->id]": not empty, and
// every character one is_id_char() allows where it stands.
bool is_taggable_id(std::string_view id);

// What is_taggable_id() allows, worded for the "allowed:" part of a message.
inline constexpr std::string_view kIdRule =
    "an id that starts with an ASCII letter or digit and goes on with letters, digits, "
    "\"-\", \"_\", \".\" or \":\"";

}  // namespace vouchline
