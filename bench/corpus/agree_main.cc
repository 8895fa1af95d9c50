// Compares a `vouchline check --json` report with a corpus's truth.tsv.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "agreement.h"
#include "error_text.h"

namespace {

// Reads the whole file as bytes into out; false only when it cannot be opened, so main reports
// both inputs alike.
bool slurp(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = std::move(text).str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compares a checker's JSON report with the ground truth, tag for tag"};
  std::string report_path;
  std::string truth_path;
  // Matches compare's default; only this many differences are printed, while the counts in the
  // summary cover all of them.
  std::size_t keep = 20;
  app.add_option("--report", report_path, "the JSON report")->required();
  app.add_option("--truth", truth_path, "truth.tsv written by vouchline_corpus")->required();
  app.add_option("--show", keep, "differences to print");
  CLI11_PARSE(app, argc, argv);

  std::string report_text;
  std::string truth_text;
  // Any read or parse failure exits 2 before comparing, so exit 1 only ever means a finished
  // comparison that found differences.
  if (!slurp(report_path, report_text) || !slurp(truth_path, truth_text)) {
    fmt::print(stderr, "vouchline_agree: cannot read {} or {}\n", report_path, truth_path);
    return 2;
  }
  const auto truth = vouchline::bench::parse_truth(truth_text);
  if (!truth) {
    fmt::print(stderr, "vouchline_agree: {}\n", vouchline::bench::error_text(truth.error()));
    return 2;
  }
  // With no callback and exceptions off, malformed text yields a discarded value instead of
  // throwing.
  const auto report = nlohmann::json::parse(report_text, nullptr, false);
  if (report.is_discarded()) {
    fmt::print(stderr, "vouchline_agree: {}: not JSON\n", report_path);
    return 2;
  }
  const auto agreement = vouchline::bench::compare(truth.value(), report, keep);
  if (!agreement) {
    fmt::print(stderr, "vouchline_agree: {}\n", vouchline::bench::error_text(agreement.error()));
    return 2;
  }
  for (const auto& d : agreement.value().first)
    fmt::print("{}: {}: {}\n", d.kind, d.where, d.detail);
  fmt::print("{}\n", vouchline::bench::summary_line(agreement.value()));
  // Exit 0 on exact agreement and 1 on any difference, keeping 2 for unreadable or malformed
  // input.
  return agreement.value().exact() ? 0 : 1;
}
