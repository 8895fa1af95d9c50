#pragma once

#include "check.h"
#include "vouchline/scan/languages.h"

namespace vouchline_fuzz {

// Builds a text of `language` from pieces chosen by the fuzz bytes: literals
// of every form the row lists (raw strings with empty or long delimiters,
// prefixes, escapes, here-documents, template code, regular expressions),
// each holding decoy tags and comment openers, between comments that each
// hold one planted tag. Checks that the scan finds exactly the planted tags,
// at their offsets: the expected tags come from how the text was built, not
// from the reader's own spans. Only rows read by the table-driven lexer.
void check_planted(const vouchline::Language& language, ByteReader& in);

}  // namespace vouchline_fuzz
