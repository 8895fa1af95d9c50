// The baseline reader on any text: a baseline whose entries keep every
// promise of the format and read back the same once written, or one error
// that names the file and says what was found and what is allowed.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "vouchline/core/finding_kinds.h"
#include "vouchline/trace/baseline.h"

namespace {

using vouchline_fuzz::shown;

void check_error(const vouchline::Error& error, std::string_view text) {
  FUZZ_CHECK(error.kind == "manifest_error", "kind {} for {}", error.kind, shown(text));
  FUZZ_CHECK(error.where.rfind("base.json", 0) == 0, "where {}", shown(error.where));
  const std::string& m = error.message;
  const std::size_t found = m.find(": found ");
  FUZZ_CHECK(found != std::string::npos && m.find("; allowed: ", found) != std::string::npos,
             "message {} for {}", shown(m), shown(text));
  FUZZ_CHECK(m.find('\n') == std::string::npos && error.where.find('\n') == std::string::npos,
             "a line end in the diagnostic {} {}", shown(error.where), shown(m));
}

void check_baseline(const vouchline::Baseline& baseline, std::string_view text) {
  std::set<std::string> prints;
  for (const vouchline::BaselineEntry& e : baseline.entries) {
    FUZZ_CHECK(vouchline::finding_kind(e.code) != nullptr, "code {} accepted", shown(e.code));
    FUZZ_CHECK(!e.fingerprint.empty(), "an empty fingerprint accepted in {}", shown(text));
    FUZZ_CHECK(prints.insert(e.fingerprint).second, "fingerprint {} twice", shown(e.fingerprint));
  }
  // Written again, in any order, it reads back as the same entries.
  const std::string again = vouchline::render_baseline(baseline.entries);
  const auto reread = vouchline::parse_baseline(again, "base.json");
  FUZZ_CHECK(reread.ok(), "the written baseline is refused: {}",
             reread.ok() ? std::string() : reread.error().message);
  FUZZ_CHECK(reread.value().entries == baseline.entries, "entries changed in {}", shown(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vouchline::parse_baseline(text, "base.json");
  if (parsed) {
    check_baseline(parsed.value(), text);
  } else {
    check_error(parsed.error(), text);
  }
  return 0;
}
