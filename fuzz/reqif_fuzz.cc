// The ReqIF reader on any bytes, with settings chosen by the first byte: the
// requirements it returns keep the id rule and every promise of Requirement,
// and its errors name a place.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "requirement_properties.h"
#include "vouchline/sources/reqif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vouchline_fuzz::ByteReader bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint8_t choice = bytes.byte();
  vouchline::ReqifSettings settings;
  if ((choice & 1U) != 0) settings.stages_attribute = "Stages";
  if ((choice & 2U) != 0) settings.level_attribute = "Level";
  if ((choice & 4U) != 0) settings.parent_relation = "refines";
  if ((choice & 8U) != 0) settings.id_attribute = "Key";
  const std::string_view text = bytes.rest();
  constexpr std::string_view kSource = "reqs/export.reqif";
  vouchline_fuzz::check_requirements(vouchline::read_reqif(text, kSource, settings), text, kSource);
  return 0;
}
