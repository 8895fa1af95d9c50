#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vouchline/report/shown_paths.h"
#include "vouchline/trace/findings.h"

namespace vouchline {

// Takes a report a piece at a time; false when a piece could not be written.
using TextSink = std::function<bool(std::string_view)>;

// The machine-readable report: one JSON object and a line feed. Key order is
// fixed; texts that are not valid UTF-8 are repaired so the output always
// parses. Written in pieces of about 64 KiB, so a report listing millions of
// tags is never held whole; false when the sink refused a piece.
bool write_json(const CheckReport& report, const TextSink& sink);

// The human report: one compiler-style line per finding, a note on
// tag-carrying files no grammar judged, then a one-line summary; written in
// pieces like the JSON report. With `color`, finding codes and paths are
// wrapped in terminal colour sequences and the text is otherwise the same.
// Paths are shown as `paths` shows them (relative to the directory the run
// started in, as compilers print them).
bool write_human(const CheckReport& report, const TextSink& sink, bool color = false,
                 const ShownPaths& paths = {});

// The SARIF 2.1.0 report for code-scanning services: one run whose tool lists
// one rule per finding code, and one result per finding at its file, line and
// column (coverage findings at the requirement in vouchline.toml), with a
// fingerprint that does not change when lines move. Texts that are not valid
// UTF-8 are repaired so the output always parses. Written in pieces.
bool write_sarif(const CheckReport& report, const TextSink& sink);

// A project-relative path as a relative URI reference: every byte but
// letters, digits, "-._~" and "/" percent-encoded.
std::string sarif_uri(std::string_view path);

// The HTML trace matrix: one self-contained page (inline style and script,
// nothing from the network) with a summary, one row per requirement and one
// column per stage listing each tag as a link, then the findings. Links are
// `link_prefix` (the way from the page's directory back to the project root,
// e.g. "../") followed by the project-relative path. Every text is escaped,
// invalid UTF-8 repaired and control and bidirectional marks shown as codes,
// so no text can become markup. Written in pieces.
bool write_html(const CheckReport& report, const TextSink& sink, std::string_view link_prefix = "");

// The whole text of a report at once.
std::string render_json(const CheckReport& report);
std::string render_sarif(const CheckReport& report);
std::string render_html(const CheckReport& report, std::string_view link_prefix = "");
std::string render_human(const CheckReport& report, bool color = false,
                         const ShownPaths& paths = {});

}  // namespace vouchline
