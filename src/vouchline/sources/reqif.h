#pragma once

// Requirements exchanged as ReqIF 1.x files (the XML of requirements
// management tools), read with pugixml: it builds its tree in one buffer,
// fast, and never reads a DTD, so no entity is ever expanded.
// Zipped exports (.reqifz) are opened with libzip.

#include <cstddef>
#include <string_view>
#include <vector>

#include "vouchline/config/manifest.h"
#include "vouchline/core/error.h"

namespace vouchline {

// Reads the requirements of the ReqIF `text` of the file `source`
// (project-relative, "/" separated; each requirement's `source` and the place
// in every error), one per SPEC-OBJECT in document order. Elements are
// matched by their local name, so any namespace prefix (or none) serves.
//
// An object's attribute values are known by the LONG-NAME of the attribute
// definition they refer to: the id is the value of settings.id_attribute,
// the title that of "ReqIF.Name" or else "ReqIF.ChapterName", the text that
// of "ReqIF.Text" (XHTML as plain text: p, div, li, br and the other block
// elements break lines, whitespace runs are one space, entities decoded);
// stages come from settings.stages_attribute when it is set and the object
// has a value for it (a comma-separated string, or an enumeration whose
// values are named after stages; otherwise stages_named is false), the
// level from settings.level_attribute when set, else it is the LONG-NAME of
// the first SPECIFICATION whose hierarchy holds the object. Parents are the
// objects of the enclosing SPEC-HIERARCHY, then the targets of the
// SPEC-RELATIONs of the type named settings.parent_relation whose source is
// the object, each once; `line` is that of the SPEC-OBJECT element.
//
// Malformed XML, a root other than REQ-IF, a DOCTYPE that declares entities,
// an object without an id or with one breaking the id rule, an id declared
// twice, a reference to a definition, enumeration value or object the file
// does not hold, and an unknown or repeated stage are problems; all of them
// are reported as one "manifest_error" at "<source>:<line>:<column>" with the
// rest in `more`, in file order.
Result<std::vector<Requirement>> read_reqif(std::string_view text, std::string_view source,
                                            const ReqifSettings& settings);

// The most the .reqif files of one .reqifz archive may expand to together: a
// small archive can hold gigabytes of zeros.
inline constexpr std::size_t kReqifzMaxExpanded = std::size_t{256} << 20;

// Reads the requirements of every .reqif file (any case) in the zip archive
// `archive`, a .reqifz file at `source`, in archive order; other files in it
// (images, embedded objects) are passed over. Each is read as read_reqif
// reads it, with `source` as each requirement's source and
// "<source>/<file in the archive>" in its errors; the problems of all of
// them are reported together, and so is an id that two of them declare. An
// archive that is no zip, whose files cannot be read (damaged, encrypted),
// that holds no .reqif file, or whose .reqif files expand past
// `max_expanded` bytes is a "manifest_error" at `source`.
Result<std::vector<Requirement>> read_reqifz(std::string_view archive, std::string_view source,
                                             const ReqifSettings& settings,
                                             std::size_t max_expanded = kReqifzMaxExpanded);

}  // namespace vouchline
