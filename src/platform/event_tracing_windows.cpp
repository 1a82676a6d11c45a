#include <windows.h>

#include <cstring>

#include "vexa/platform/internal/stand_ins.h"

namespace Vexa::Platform {
namespace {

// GetProcAddress hands back a generic function pointer; copying its bits is
// the portable way to turn it into the pointer type we know it to be.
template <typename Function>
Function Lookup(HMODULE library, const char* name) {
  FARPROC address = GetProcAddress(library, name);
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(address));
  if (address != nullptr) std::memcpy(&function, &address, sizeof(function));
  return function;
}

}  // namespace

EventTracingFunctions FindEventTracingFunctions() noexcept {
  if (const EventTracingFunctions* standIns = Internal::eventTracingStandIns.load()) return *standIns;
  EventTracingFunctions functions;
  // Advapi32 stays loaded for the life of the process, like every DLL the
  // system itself depends on; the reference is never given back.
  HMODULE library = LoadLibraryW(L"Advapi32.dll");
  if (library == nullptr) return functions;
  functions.eventRegister = Lookup<EventRegisterFunction>(library, "EventRegister");
  functions.eventWrite = Lookup<EventWriteFunction>(library, "EventWrite");
  functions.eventUnregister = Lookup<EventUnregisterFunction>(library, "EventUnregister");
  return functions;
}

}  // namespace Vexa::Platform
