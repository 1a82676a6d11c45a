/*
 * Loads Windows libraries and finds their exports through the system's module calls, keeping each
 * thread's last error code so that LastLibraryError can turn it into the system's text later, and
 * more than once.
 */
#include <windows.h>

#include <cstring>

#include "vexa/platform/dynamic_library.h"

namespace Vexa::Platform {
namespace {

// Asks the system for the code's message in a buffer it allocates, trims the trailing line break
// and spaces, and falls back to "error " plus the number, such as "error 126", when no text comes.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) {
    result.assign(text, length);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
      result.pop_back();
  }
  // The system allocated this buffer, so it is given back with LocalFree.
  if (text != nullptr) LocalFree(text);
  if (result.empty()) result = "error " + std::to_string(code);
  return result;
}

thread_local DWORD lastError = 0;

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    lastError = GetLastError();
    if (error != nullptr) *error = ErrorText(lastError);
  }
  return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) noexcept {
  if (library == nullptr || name == nullptr) return nullptr;
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  if (address == nullptr) lastError = GetLastError();
  // Function and object pointers have the same size and form on Windows.
  void* symbol = nullptr;
  static_assert(sizeof(symbol) == sizeof(address));
  std::memcpy(&symbol, &address, sizeof(symbol));
  return symbol;
}

void CloseLibrary(void* library) noexcept {
  if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

std::string LastLibraryError() { return lastError != 0 ? ErrorText(lastError) : std::string(); }

}  // namespace Vexa::Platform
