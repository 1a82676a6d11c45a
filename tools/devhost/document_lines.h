// The line of a YAML or JSON text where a value sits, for messages about a
// document already read: the project's readers give a line only for text that
// does not parse, and their values carry no positions.
//
//   LineOfPath("resources:\n  - path: /a\n  - path: x\n", "resources[1].path")   // 3
//
// The text is searched, not parsed again: each key of the path is looked for
// after the place of the one before it, and an element of a list is counted
// among the list's "-" items (block YAML) or its commas ([...] in JSON or flow
// YAML). Good enough to point at a mistake; when the path cannot be followed
// to its end, the line of the last step found is given (1 when none is).
#pragma once

#include <cstddef>
#include <string_view>

#include "vexa/host/flat_value.h"

namespace Vexa::Devhost {

// path: keys joined by ".", elements as "[N]" ("services[0].methods.sendToken").
std::size_t LineOfPath(std::string_view text, std::string_view path);

// Where the value at path is written (its key, or its list item); npos when
// the path cannot be followed to its end.
std::size_t OffsetOfPath(std::string_view text, std::string_view path);

// The readers hand an object's members sorted by name; this puts those of
// the object at path, and of the objects in it, back in the order the text
// has them (a member not found goes last), as a resource's value is answered.
void OrderAsWritten(Host::FlatValue& value, std::string_view text, const std::string& path);

}  // namespace Vexa::Devhost
