#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vouchline/scan/languages.h"
#include "vouchline/scan/scan.h"

namespace vouchline_fuzz {

// A tag as a plain reading of the text sees it: "[" at `offset`.
struct ExpectedTag {
  std::size_t offset = 0;
  std::string_view stage;
  std::string_view id;
};

// Every "[stage->id]" that lies wholly inside one comment span, in span order,
// read independently of the checker's tag finder.
std::vector<ExpectedTag> expected_tags(std::string_view text,
                                       const std::vector<vouchline::Span>& spans);

// A near-miss as a plain reading of the text sees it: "[" at `offset`.
struct ExpectedNearMiss {
  std::size_t offset = 0;
  std::string_view written;
  std::string_view stage;
  std::string_view id;
  std::string fault;
};

// Every near-miss (text that would be a tag but for blanks inside its
// brackets or its arrow) that lies wholly inside one comment span, in span
// order, read independently of the checker's tag finder.
std::vector<ExpectedNearMiss> expected_near_misses(std::string_view text,
                                                   const std::vector<vouchline::Span>& spans);

// Offset of the first byte of each line; only "\n" ends a line.
std::vector<std::size_t> line_starts(std::string_view text);

// Scans `raw` as a file of `language` and checks what every row promises:
// the reader's spans lie in the text, in order, without overlap, comments
// starting with one of the row's openers; the tags are exactly those a
// plain reading of the comments finds, each at the line and column of its
// "["; one verdict per tag when judged; enforcement off judges every tag in
// place and finds the same tags; accepting the banner never misplaces a tag.
// Returns the scan with enforcement on, for row-specific checks.
vouchline::FileScan check_scan(const vouchline::Language& language, std::string_view raw,
                               bool accept_banner);

}  // namespace vouchline_fuzz
