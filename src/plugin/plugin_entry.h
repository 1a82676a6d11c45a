// The plug-in side of the handshake and the three PluginInterface entries.
//
// The library's exported entry point does, in essence:
//
//   if (record == nullptr) return;
//   auto* plugin = CreateModule<MyPlugin>();
//   RunHandshake(*plugin, *record, "my-plugin");
//
// after which the host holds the PluginInterface and the object, and calls
// StartPlugin, GetMemoryStats and finally StopPlugin.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "abi/handshake.h"
#include "plugin/app_module.h"

namespace Vexa {

// The fatal code of an incompatible host API version.
inline constexpr const char* kIncompatibleHostApiFatal = "VIZ-EECF0606";

// Allocates storage for T through the global allocation functions (inside the
// plug-in library: its counting hooks), zeroes it and constructs T there.
// StopPlugin destroys the object and releases that storage.
template <class T>
T* CreateModule() {
  void* storage = ::operator new(sizeof(T));
  std::memset(storage, 0, sizeof(T));
  try {
    return ::new (storage) T();
  } catch (...) {
    ::operator delete(storage);
    throw;
  }
}

// Runs the handshake: checks the host's version in the record (an incompatible
// one raises kIncompatibleHostApiFatal and does not return), stores it, builds
// the names, registers the host's built-in types and events and then the
// module's API (RegisterApi) into the module's registry, builds the binding
// table, then writes all seven words of the record.
void RunHandshake(AppModule& module, PluginHandshake& record, const char* shortName);

// PluginInterface entry 0: installs the host log target, builds the user
// agent, takes the module handle, subscribes to the service-proxy events and
// returns Start(). A null object or services record gives false.
std::uint8_t VEXA_CDECL StartPlugin(AppModule* plugin, HostServices* services);

// PluginInterface entry 1: sets the finalizing flag, shuts the module down,
// then destroys the object and releases its storage.
void VEXA_CDECL StopPlugin(AppModule* plugin);

// PluginInterface entry 2: reads the allocation counters; the object is not
// used.
void VEXA_CDECL GetMemoryStats(AppModule* plugin, MemoryStats* stats);

}  // namespace Vexa
