#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vouchline/syntax.h"

namespace vouchline {

// Every "[stage->id]" inside the comment and docstring spans of `text`, in
// text order.
// A stage is a run of ASCII letters kept as written that names a stage or
// is a likely misspelling of one (another case, or at most two letters
// inserted, removed or changed); any other word makes the bracket prose. An
// id starts with an ASCII letter or digit and goes on with letters, digits,
// '-', '_', '.', ':'.
std::vector<FoundTag> find_tags(std::string_view text, std::span<const Span> spans,
                                const LineIndex& lines);

// True when `text` holds a tag-shaped "[stage->id]" anywhere, in a comment or
// not. A text without one holds no tag, so it needs no further reading.
bool has_tag_text(std::string_view text);

}  // namespace vouchline
