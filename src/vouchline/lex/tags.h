#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vouchline/lex/syntax.h"

namespace vouchline {

// Every "[stage->id]" inside the comment and docstring spans of `text`, in
// text order.
// A stage is a run of ASCII letters kept as written that names a stage or
// is a likely misspelling of one (another case, or at most two letters
// inserted, removed or changed); any other word makes the bracket prose. An
// id starts with an ASCII letter or digit and goes on with letters, digits,
// '-', '_', '.', ':'.
//
// With `near_misses`, every near-miss in the comment and docstring spans goes
// there too, in text order: a bracket that would be a tag but for blanks
// inside it ("[impl ->R-1]", "[ impl->R-1 ]") or its arrow ("=>", "-->", "→"
// or a lone "-" for "->"), and whose stage is a stage name in any case.
// Blanks are spaces and tabs; the id reads as a tag's id does.
std::vector<FoundTag> find_tags(std::string_view text, std::span<const Span> spans,
                                const LineIndex& lines,
                                std::vector<NearMiss>* near_misses = nullptr);

// True when `text` holds a tag-shaped "[stage->id]" or a near-miss anywhere,
// in a comment or not. A text without either holds nothing to report, so it
// needs no further reading.
bool has_tag_text(std::string_view text);

}  // namespace vouchline
