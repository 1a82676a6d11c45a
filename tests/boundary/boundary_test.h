// Shared by the boundary test program's main and its tests.
#pragma once

#include <string>

namespace Vexa::BoundaryTest {

// The plug-in library under test.
const std::string& LibraryPath();
// This program's own path, for starting it again as a child.
const std::string& ProgramPath();

// The argument that makes the program a child that handshakes with the
// version in the next three arguments and then exits normally. A fourth,
// "started" or "stopped", first starts (and stops) another plug-in object.
inline constexpr const char* kHandshakeChild = "--handshake-child";

}  // namespace Vexa::BoundaryTest
