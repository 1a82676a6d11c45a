// Runs the runtime's load and unload steps with the library's static
// initialisers and finalisers. The library is the logger's user for as long as
// it is loaded, so an unload also frees the logger and its targets.
#include "vexa/log/library_lifetime.h"
#include "vexa/log/log.h"

namespace {

struct LibraryLifetime {
  LibraryLifetime() {
    Vexa::OnLibraryLoad();
    Vexa::Logger::AddRef();
  }
  ~LibraryLifetime() {
    Vexa::Logger::Release();
    Vexa::OnLibraryUnload();
  }
  LibraryLifetime(const LibraryLifetime&) = delete;
  LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

const LibraryLifetime lifetime;

}  // namespace
