// The .reqifz reader on any bytes: a damaged, empty or oversized archive is
// an error at the archive, a broken file in it an error at that file's line
// and column, and what it returns keeps every promise of Requirement. The
// expansion budget is kept small so that a fuzzed archive of zeros is
// refused at once.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "requirement_properties.h"
#include "vouchline/sources/reqif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSource = "reqs/export.reqifz";
  constexpr std::size_t kBudget = std::size_t{1} << 20;
  vouchline::ReqifSettings settings;
  settings.stages_attribute = "Stages";
  settings.parent_relation = "refines";
  vouchline_fuzz::check_requirements(vouchline::read_reqifz(archive, kSource, settings, kBudget),
                                     archive, kSource, vouchline_fuzz::Places::in_archive);
  return 0;
}
