#pragma once

#include <string>
#include <string_view>

namespace placement {

// Decodes `bytes` as UTF-8, replacing each invalid sequence (its maximal
// subpart: the longest prefix of a valid sequence, or one stray byte) by
// U+FFFD. Valid text comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace placement
