// The process's environment variables, as the operating system holds them
// (on Windows the process's block, not a C runtime's copy of it, so a value
// set by a host before it loads a library is seen by the library).
#pragma once

#include <optional>
#include <string>

namespace Vexa::Platform {

// The variable's value; none when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);
// Sets (or with null `value` removes) the variable for this process and the
// libraries it loads from now on. False when the system refused.
bool SetEnvironmentValue(const char* name, const char* value) noexcept;

}  // namespace Vexa::Platform
