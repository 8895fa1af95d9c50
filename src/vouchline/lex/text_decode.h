#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vouchline {

// When `bytes` starts with a UTF-32 (LE or BE) or UTF-16 (LE or BE)
// byte-order mark, the text after the mark as UTF-8; otherwise nothing, and
// the bytes are scanned as they are. A malformed unit (a lone surrogate, a
// value past U+10FFFF, an incomplete unit at the end) becomes U+FFFD.
std::optional<std::string> decode_marked_text(std::string_view bytes);

}  // namespace vouchline
