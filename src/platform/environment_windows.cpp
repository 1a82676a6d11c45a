/*
 * Reads and sets the process's variables through the system calls.
 */
#include <windows.h>

#include "vexa/platform/environment.h"

namespace Vexa::Platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  if (name == nullptr) return std::nullopt;
  std::string value(256, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    // Returns the length without the terminator when it fits, else the size needed including it,
    // so a too-small buffer is resized and the call retried.
    const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

bool SetEnvironmentValue(const char* name, const char* value) noexcept {
  return name != nullptr && SetEnvironmentVariableA(name, value) != 0;
}

}  // namespace Vexa::Platform
