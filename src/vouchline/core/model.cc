#include "vouchline/core/model.h"

namespace vouchline {

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::doc:
      return "doc";
    case Stage::impl:
      return "impl";
    case Stage::unit:
      return "unit";
    case Stage::int_:
      return "int";
  }
  return "?";
}

std::optional<Stage> parse_stage(std::string_view name) {
  for (Stage s : kAllStages) {
    if (stage_name(s) == name) return s;
  }
  return std::nullopt;
}

}  // namespace vouchline
