// The suite's JSON reader on any text, against its own renderings and
// against nlohmann's parser.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "check.h"
#include "placement/harness/render.h"
#include "placement/json/json.h"
#include "placement/runs/utf8.h"

namespace {

using vouchline_fuzz::shown;

// Deeper than the reader's nesting limit; nlohmann has none.
std::size_t depth_of(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

bool has_infinity(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isinf(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (has_infinity(item)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // Raw bytes first: the reader must survive anything.
  const auto raw_outcome = placement::read_document(raw);
  if (const auto* error = std::get_if<placement::JsonError>(&raw_outcome)) {
    FUZZ_CHECK(error->line >= 1 && !error->reason.empty(), "error {}", placement::describe(*error));
  }

  // The suite reads a checker's output after repairing its UTF-8, so the
  // round trips are checked on repaired text.
  const std::string text = placement::decode_utf8_lossy(raw);
  const auto outcome = placement::read_document(text);
  if (const auto* value = std::get_if<nlohmann::json>(&outcome)) {
    const std::string plain = placement::plain_json(*value);
    const auto again = placement::read_document(plain);
    const auto* back = std::get_if<nlohmann::json>(&again);
    FUZZ_CHECK(back != nullptr, "the plain rendering {} of {} does not read back: {}", shown(plain),
               shown(text), placement::describe(std::get<placement::JsonError>(again)));
    FUZZ_CHECK(*back == *value, "{} read back as {}", placement::debug_json(*value),
               placement::debug_json(*back));
    FUZZ_CHECK(placement::debug_json(*back) == placement::debug_json(*value),
               "debug forms differ: {} and {}", placement::debug_json(*value),
               placement::debug_json(*back));
    FUZZ_CHECK(placement::plain_json(*back) == plain, "plain forms differ: {} and {}", shown(plain),
               shown(placement::plain_json(*back)));
  }

  // Against nlohmann: where it rejects a text the reader must too, being no
  // more lenient; where it accepts a document the reader must too, with the
  // same value. Known differences: a byte order mark nlohmann skips, a NUL
  // byte it takes for the end of the text, infinities from huge numbers it
  // keeps, and nesting past the reader's limit.
  const auto* ours = std::get_if<nlohmann::json>(&outcome);
  nlohmann::json theirs;
  try {
    theirs = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    FUZZ_CHECK(ours == nullptr, "{} read as {}; nlohmann rejects it: {}", shown(text),
               placement::debug_json(*ours), e.what());
    return 0;
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0 || text.find('\0') != std::string::npos ||
      has_infinity(theirs) || depth_of(theirs) > 128) {
    return 0;
  }
  FUZZ_CHECK(ours != nullptr, "nlohmann reads {} as {}; ours fails: {}", shown(text),
             placement::debug_json(theirs),
             placement::describe(std::get<placement::JsonError>(outcome)));
  FUZZ_CHECK(*ours == theirs, "{} read as {}; nlohmann reads {}", shown(text),
             placement::debug_json(*ours), placement::debug_json(theirs));
  return 0;
}
