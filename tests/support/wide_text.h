#pragma once

#include <string>
#include <string_view>

namespace test_support {

enum class WideForm { utf16le, utf16be, utf32le, utf32be };

// The valid UTF-8 `text` re-encoded in `form`, after that form's byte-order
// mark unless `with_mark` is false. Characters past U+FFFF become surrogate
// pairs in UTF-16.
std::string encode_wide(WideForm form, std::string_view text, bool with_mark = true);

// The name of `form`, e.g. "UTF-16LE", for test traces.
std::string_view form_name(WideForm form);

}  // namespace test_support
