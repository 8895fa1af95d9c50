/*
 * Writes the human report: one error line per finding, then the tag-carrying files that were not
 * judged, then the skipped file links, and last one summary line. Text goes to the sink through
 * ReportPieces and is flushed after each line, so a large report is handed over in pieces. Any
 * text that comes from the project passes through printable. Colour only wraps paths and codes in
 * escape sequences and never changes the text between them.
 */
#include <fmt/format.h>

#include <map>

#include "vouchline/report.h"
#include "vouchline/report_pieces.h"

namespace vouchline {
namespace {

// For example, plural(1, "file", "files") gives "1 file" and plural(0, …) gives "0 files".
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Terminal colours as compilers use them: paths bold, finding codes bold red.
// Only these sequences are added; the text between them does not change.
constexpr std::string_view kPathColor = "\x1b[1m";
constexpr std::string_view kCodeColor = "\x1b[1;31m";
constexpr std::string_view kNoColor = "\x1b[0m";

std::string paint(bool color, std::string_view style, std::string_view text) {
  // With colour off, no escape bytes are added at all, so the plain output is exactly the text.
  if (!color) return std::string(text);
  return fmt::format("{}{}{}", style, text, kNoColor);
}

}  // namespace

// Control bytes would let a file name rewrite the terminal; show them escaped.
// That includes the C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F), which
// terminals act on as they do on ESC sequences.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // At the end of the text `next` is 0, so a 0xC2 as the last byte is copied through unchanged.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    // Tab and newline are escaped too: "\n" becomes the four characters \x0a. Multi-line text
    // therefore has to be split before it is passed in.
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // Both bytes of the C1 character are escaped, and `++i` skips the second byte so it is not
      // copied again.
      out += fmt::format("\\xc2\\x{:02x}", next);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string unknown_types_note(const CheckReport& report) {
  const std::size_t files = report.summary.files_unknown_type;
  // No unknown-type files means no note at all, even if unknown_types is not empty.
  if (files == 0) return "";
  constexpr std::size_t kShown = 5;
  std::string kinds;
  // Only the first five kinds, in the order unknown_types holds them, are named. The count in the
  // note is of all kinds: with 7 kinds it says "7 kinds" and ends the list with ", …".
  for (std::size_t i = 0; i < report.unknown_types.size() && i < kShown; ++i) {
    kinds += (i == 0 ? "" : ", ") + report.unknown_types[i].kind;
  }
  if (report.unknown_types.size() > kShown) kinds += ", \u2026";
  return fmt::format("{} of no known type skipped ({}: {})", plural(files, "file", "files"),
                     plural(report.unknown_types.size(), "kind", "kinds"), kinds);
}

bool write_human(const CheckReport& report, const TextSink& sink, bool color) {
  ReportPieces pieces(sink);
  std::string& out = pieces.text();
  // A std::map keeps the codes sorted, so the summary lists its counts in code order, not in the
  // order findings occurred.
  std::map<std::string_view, std::size_t> by_code;
  for (const Finding& f : report.findings) {
    ++by_code[f.code];
    out += fmt::format("{}:{}: error[{}]: {} criterion={} stage={} severity={}: {}\n",
                       paint(color, kPathColor, printable(f.path)), f.line,
                       paint(color, kCodeColor, f.code), printable(f.requirement_id), f.criterion,
                       printable(f.stage), f.severity, printable(f.message));
    // A flush after each line only hands text over once a piece is full.
    pieces.flush();
  }
  if (!report.unjudged_files.empty()) {
    out +=
        fmt::format("{} tag-carrying file(s) not placement-judged\n", report.unjudged_files.size());
    for (const UnjudgedFile& file : report.unjudged_files) {
      out += fmt::format("  {}: {} has no placement grammar ({})\n",
                         paint(color, kPathColor, printable(file.path)), file.language,
                         plural(file.tags, "tag", "tags"));
      pieces.flush();
    }
  }
  if (!report.skipped_links.empty()) {
    out += fmt::format("{} file link(s) skipped\n", report.skipped_links.size());
    for (const SkippedLink& link : report.skipped_links) {
      out += fmt::format("  {}: {}\n", printable(link.path), printable(link.reason));
      pieces.flush();
    }
  }
  const Summary& s = report.summary;
  std::string codes;
  for (const auto& [code, n] : by_code) {
    // The first code opens the parenthesis and the rest are separated by commas. For example,
    // codes a×2 and b×1 give " (2 a, 1 b)".
    codes += fmt::format("{}{} {}", codes.empty() ? " (" : ", ", n, paint(color, kCodeColor, code));
  }
  if (!codes.empty()) codes += ")";
  std::string notes;
  if (s.links_skipped != 0) {
    notes += fmt::format("; {} skipped", plural(s.links_skipped, "file link", "file links"));
  }
  // The note carries file kinds as they were found, so it is escaped here.
  if (s.files_unknown_type != 0) notes += "; " + printable(unknown_types_note(report));
  if (!report.scoped_ids.empty()) {
    notes += fmt::format("; coverage scoped to {}", fmt::join(report.scoped_ids, ", "));
  }
  if (report.changed_since) {
    notes +=
        fmt::format("; tags judged in {} changed since {}",
                    plural(s.files_changed, "file", "files"), printable(*report.changed_since));
  }
  if (!report.placement.enforce) notes += "; placement enforcement off";
  out += fmt::format(
      "vouchline: {}: {}{}; {} of {} complete; {} in {} of {} scanned{}\n",
      report.failed() ? "FAIL" : "ok", plural(report.findings.size(), "finding", "findings"), codes,
      s.requirements_complete, plural(s.requirements_in_scope, "requirement", "requirements"),
      plural(s.tags, "tag", "tags"), s.tagged_files, plural(s.files_scanned, "file", "files"),
      notes);
  // The final flush hands over whatever is left and reports whether the sink took every piece.
  return pieces.flush(true);
}

std::string render_human(const CheckReport& report, bool color) {
  return whole_text(report, [color](const CheckReport& r, const TextSink& sink) {
    return write_human(r, sink, color);
  });
}

}  // namespace vouchline
