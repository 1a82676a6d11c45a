// Loading a dynamic library and finding its exported symbols.
#pragma once

#include <string>

namespace Vexa::Platform {

// Loads the library at path. Returns its handle, or nullptr with the system's
// reason in *error (when error is not null).
[[nodiscard]] void* OpenLibrary(const std::string& path, std::string* error = nullptr);

// The address of the exported symbol name, or nullptr.
void* FindSymbol(void* library, const char* name) noexcept;

// Unloads a library opened by OpenLibrary. Null is ignored.
void CloseLibrary(void* library) noexcept;

// The system's text for the last failed library call on this thread.
std::string LastLibraryError();

}  // namespace Vexa::Platform
