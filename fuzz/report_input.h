#pragma once

// A report whose texts are arbitrary fuzz bytes, shared by the targets that
// fuzz the report writers. Texts and paths view the input bytes, which must
// outlive the report.

#include "check.h"
#include "vouchline/trace/findings.h"

namespace vouchline_fuzz {

vouchline::CheckReport report_from(ByteReader& in);

}  // namespace vouchline_fuzz
