#pragma once

// Requirements written as Markdown sections:
//
//   ## [REQ-A-001] Login
//   Stages: impl, unit
//   Parents: SYS-001
//   Level: software
//
//   The user signs in with a name and a password.

#include <string_view>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"

namespace vouchline {

// Reads the requirements declared in the Markdown `text` of the file
// `source` (project-relative, "/" separated; it is each requirement's
// `source` and the place in every error), in text order.
//
// A heading (ATX or setext, outside code, comments, front matter, block
// quotes and list items) whose text opens with a bracketed id declares one;
// the rest of the heading, HTML comments left out, is its title. When the
// line right under the heading reads "Key: value", it opens a block of such
// lines up to the first blank line: "Stages:" (comma separated; empty for an
// explicit empty list; without one stages_named is false), "Parents:" (comma
// separated ids) and "Level:", keys in any case, each once. The lines after
// that up to the next heading of the same or a higher level, or the next
// requirement heading at any level, are its text: trimmed, lines right-trimmed
// and joined by "\n", blank lines kept as one empty line, HTML comments (and
// the trace tags in them) left out; a deeper heading that declares nothing
// stays in the text as written.
//
// A malformed id or parent, an unknown key, a line in the block that is not
// "Key: value", an unknown or repeated stage and an id declared twice are
// problems; all of them are reported as one "manifest_error" at
// "<source>:<line>:<column>" with the rest in `more`, in file order.
Result<std::vector<Requirement>> read_markdown_requirements(std::string_view text,
                                                            std::string_view source);

}  // namespace vouchline
