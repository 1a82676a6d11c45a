#include <dlfcn.h>

#include "vexa/platform/dynamic_library.h"

namespace Vexa::Platform {
namespace {

// dlerror's text belongs to the thread's last failed call; keep a copy so that
// LastLibraryError can be asked more than once.
thread_local std::string lastError;

void NoteError() {
  const char* text = dlerror();
  lastError = text != nullptr ? text : "unknown error";
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    NoteError();
    if (error != nullptr) *error = lastError;
  }
  return library;
}

void* FindSymbol(void* library, const char* name) noexcept {
  if (library == nullptr || name == nullptr) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) {
    try {
      NoteError();
    } catch (...) {
    }
  }
  return symbol;
}

void CloseLibrary(void* library) noexcept {
  if (library != nullptr) dlclose(library);
}

std::string LastLibraryError() { return lastError; }

}  // namespace Vexa::Platform
