/*
 * Reads and sets variables through the C library's getenv, setenv and unsetenv; a null name reads
 * as unset and fails to set.
 */
#include <cstdlib>

#include "vexa/platform/environment.h"

namespace Vexa::Platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SetEnvironmentValue(const char* name, const char* value) noexcept {
  if (name == nullptr) return false;
  return (value != nullptr ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

}  // namespace Vexa::Platform
