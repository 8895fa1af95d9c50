#pragma once

// The ReqIF documents the benchmarks read: written here, in the format's own
// element names, for the corpus generator and the micro-benchmarks alike.

#include <cstddef>
#include <string>

namespace vouchline_bench {

// One ReqIF export of `count` software requirements starting at `first`,
// each a child of its system requirement (one per `per_system`) through the
// document's hierarchy; `file` numbers the export.
std::string reqif_sources_file(std::size_t file, std::size_t first, std::size_t count,
                               std::size_t per_system);

// A ReqIF export of `count` requirements with id, name, XHTML text and
// enumeration stages, two levels deep, with a "refines" relation for every
// tenth.
std::string reqif_bench_export(std::size_t count);

}  // namespace vouchline_bench
