// The HTML report of a report whose texts are arbitrary bytes: no text opens
// a tag (the page has as many "<" as the page of the same report with every
// text replaced by a plain one), every text appears escaped, and the page is
// valid UTF-8 with no raw control character.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "placement/runs/utf8.h"
#include "report_input.h"
#include "vouchline/core/text.h"
#include "vouchline/report/report.h"

namespace {

using vouchline_fuzz::ByteReader;
using vouchline_fuzz::shown;

std::size_t count(std::string_view text, char c) {
  std::size_t n = 0;
  for (const char x : text) n += x == c ? 1 : 0;
  return n;
}

// The same report with every text replaced by its bytes in hexadecimal:
// plain texts, equal where the originals are equal and empty where they are
// empty, so the page keeps its shape.
vouchline::CheckReport plain_copy(const vouchline::CheckReport& r,
                                  std::deque<std::string>& storage) {
  auto plain = [&](std::string_view text) -> std::string_view {
    if (text.empty()) return {};  // an empty title shows no title at all
    std::string hex = "h";
    for (const char c : text) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
    return storage.emplace_back(std::move(hex));
  };
  vouchline::CheckReport out;
  for (const vouchline::Finding& f : r.findings) {
    vouchline::Finding g = f;
    g.requirement_id = plain(f.requirement_id);
    g.stage = plain(f.stage);
    g.path = plain(f.path);
    g.message = plain(f.message);
    out.findings.push_back(std::move(g));
  }
  // The stages view the report's sites: the copy's stages view the copy's.
  out.sites.reserve(r.sites.size());
  for (const vouchline::TagSite& site : r.sites) {
    vouchline::TagSite s = site;
    s.path = plain(site.path);
    out.sites.push_back(s);
  }
  const std::span<const vouchline::TagSite> sites = out.sites;
  for (const vouchline::RequirementStatus& req : r.requirements) {
    vouchline::RequirementStatus copy = req;
    copy.id = plain(req.id);
    copy.title = plain(req.title);
    for (vouchline::StageStatus& stage : copy.stages) {
      if (stage.tags.empty()) continue;
      stage.tags = sites.subspan(static_cast<std::size_t>(stage.tags.data() - r.sites.data()),
                                 stage.tags.size());
    }
    out.requirements.push_back(std::move(copy));
  }
  for (const vouchline::UnjudgedFile& file : r.unjudged_files) {
    out.unjudged_files.push_back(
        vouchline::UnjudgedFile{std::string(plain(file.path)), file.language, file.tags});
  }
  for (const vouchline::UnknownType& type : r.unknown_types) {
    out.unknown_types.push_back(vouchline::UnknownType{std::string(plain(type.kind)), type.files});
  }
  for (const vouchline::SkippedLink& link : r.skipped_links) {
    out.skipped_links.push_back(
        vouchline::SkippedLink{std::string(plain(link.path)), std::string(plain(link.reason))});
  }
  out.summary = r.summary;
  out.placement = r.placement;
  out.scoped_ids = r.scoped_ids;
  if (r.changed_since) out.changed_since = std::string(plain(*r.changed_since));
  if (r.baseline) out.baseline = std::string(plain(*r.baseline));
  out.baselined = r.baselined;  // the page counts them only
  for (const vouchline::BaselineEntry& e : r.baseline_fixed) {
    out.baseline_fixed.push_back(vouchline::BaselineEntry{
        e.code, std::string(plain(e.requirement_id)), std::string(plain(e.stage)),
        std::string(plain(e.path)), std::string(plain(e.message)), e.fingerprint});
  }
  return out;
}

void check_html(const vouchline::CheckReport& r, const std::string& out) {
  std::deque<std::string> storage;
  const std::string plain = vouchline::render_html(plain_copy(r, storage));
  FUZZ_CHECK(count(out, '<') == count(plain, '<'), "a text opened a tag: {}", shown(out));
  FUZZ_CHECK(placement::decode_utf8_lossy(out) == out, "the page is not valid UTF-8");
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    FUZZ_CHECK(b >= 0x20 || b == '\n', "a raw control byte {} at {}", b, i);
  }
  for (const vouchline::Finding& f : r.findings) {
    for (std::string_view text :
         {std::string_view(f.message), std::string_view(f.requirement_id), f.path}) {
      FUZZ_CHECK(out.find(vouchline::html_text(text)) != std::string::npos,
                 "the text {} is missing", shown(text));
    }
  }
  for (const vouchline::SkippedLink& link : r.skipped_links) {
    for (std::string_view text : {std::string_view(link.path), std::string_view(link.reason)}) {
      FUZZ_CHECK(out.find(vouchline::html_text(text)) != std::string::npos,
                 "the skipped link text {} is missing", shown(text));
    }
  }
  if (r.changed_since) {
    FUZZ_CHECK(
        out.find("changed since " + vouchline::html_text(*r.changed_since)) != std::string::npos,
        "the revision {} is missing", shown(*r.changed_since));
  }
  for (const vouchline::RequirementStatus& req : r.requirements) {
    FUZZ_CHECK(out.find(">" + vouchline::html_text(req.id) + "</span>") != std::string::npos,
               "the id {} is missing", shown(req.id));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const vouchline::CheckReport report = vouchline_fuzz::report_from(in);
  check_html(report, vouchline::render_html(report));
  return 0;
}
