#pragma once

// What both report writers share: text gathered for a sink and handed over
// in pieces, and the whole text at once for callers that want it.

#include <cstddef>
#include <string>
#include <string_view>

#include "vouchline/report.h"

namespace vouchline {

// Report text handed to a sink in pieces of about 64 KiB, so a report of
// millions of lines is never held whole.
class ReportPieces {
 public:
  explicit ReportPieces(const TextSink& sink) : sink_(sink) {}

  std::string& text() { return text_; }

  // Hands the text over once it fills a piece, and whatever is left at the
  // end; returns whether every piece so far was taken.
  bool flush(bool at_end = false) {
    if (!at_end && text_.size() < kPiece) return ok_;
    if (ok_ && !text_.empty()) ok_ = sink_(text_);
    text_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;
  const TextSink& sink_;
  std::string text_;
  bool ok_ = true;
};

// What the human report and the HTML summary say of files of no known type:
// "14 files of no known type skipped (3 kinds: .rst, .adoc, LICENSE)", the
// kinds with most files first and at most five of them, then "…"; empty when
// there were none. The kinds are as found: escape the text for its output.
std::string unknown_types_note(const CheckReport& report);

// The whole text a report writer gives for `report`.
template <class Write>
std::string whole_text(const CheckReport& report, Write write) {
  std::string out;
  write(report, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

}  // namespace vouchline
