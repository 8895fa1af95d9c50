#pragma once

#include <string_view>
#include <vector>

#include "vouchline/core/model.h"

namespace vouchline {

struct Language;

// What one file holds: its tags in text order and, when its language has a
// placement grammar, one verdict per tag (same order). Tags whose stage is not
// a known stage get an in-place verdict; they are reported elsewhere.
struct FileScan {
  std::vector<Tag> tags;
  std::vector<NearMiss> near_misses;  // in text order; not tags, never judged
  std::vector<Verdict> verdicts;      // empty when the language has no grammar
  bool judged = false;                // the language has a placement grammar

  // True when tag `i` was judged and found out of place.
  bool misplaced(std::size_t i) const { return i < verdicts.size() && !verdicts[i].in_place; }
};

// Finds the tags and near-misses inside comments of `text` and judges the
// tags' placement; with enforcement off every verdict is in place. Text that
// starts with a UTF-16 or UTF-32 byte-order mark is decoded to UTF-8 first
// (decode_marked_text), and lines and byte columns are those of the decoded
// text.
FileScan scan_file(const Language& language, std::string_view text, const PlacementRules& rules);

}  // namespace vouchline
