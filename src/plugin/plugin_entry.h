// The plug-in side of the handshake and the three PluginInterface entries.
//
// A plug-in's exported entry point is one line in one of its sources:
//
//   VEXA_PLUGIN(MyPlugin)
//
// built with vexa_add_plugin, which names the entry load_<plug-in name> and
// hands the plug-in's name to LoadModule. After it the host holds the
// PluginInterface and the object, and calls StartPlugin, GetMemoryStats and
// finally StopPlugin. Nothing thrown leaves any of these: what a module throws
// is logged and the entry answers as it does on failure (log/entry_guard.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "vexa/abi/calling_convention.h"
#include "vexa/abi/handshake.h"
#include "vexa/log/entry_guard.h"
#include "vexa/plugin/app_module.h"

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

// PluginInterface entry 0: installs the host log target (the process's logger
// then sends its lines to the host only), builds the user agent, takes the
// module handle, subscribes to the service-proxy events and returns Start().
// A null object or services record, an object that has not been through the
// handshake or has been stopped, or a start that threw, gives false.
std::uint8_t VEXA_CDECL StartPlugin(AppModule* plugin, HostServices* services) noexcept;

// PluginInterface entry 1: sets the finalizing flag, shuts the module down
// (requests in flight hear "Finalizing"), then retires it: no later host call
// reaches it, and the object is destroyed and its storage released at once,
// or by the last host call still inside it (a handler awaiting further up
// this thread, or on another). The process's logger is left as StartPlugin
// found it once the object is gone.
void VEXA_CDECL StopPlugin(AppModule* plugin) noexcept;

// PluginInterface entry 2: reads the allocation counters; the object is not
// used.
void VEXA_CDECL GetMemoryStats(AppModule* plugin, MemoryStats* stats) noexcept;

// The body of the exported entry point: creates a T and runs the handshake
// with it. A null record does nothing; a handshake that throws leaves the
// record as it was and the object destroyed.
template <class T>
void LoadModule(PluginHandshake* record, const char* shortName) noexcept {
  GuardVoidEntry("the entry point", [record, shortName] {
    if (record == nullptr) return;
    T* plugin = CreateModule<T>();
    try {
      RunHandshake(*plugin, *record, shortName);
    } catch (...) {
      // The record is written last, so the host finds it untouched.
      StopPlugin(plugin);
      throw;
    }
  });
}

}  // namespace Vexa

// Defines the library's exported entry point for the plug-in class: a C
// function named by VEXA_PLUGIN_ENTRY that loads a PluginClass named
// VEXA_PLUGIN_NAME. vexa_add_plugin defines both for the plug-in's sources;
// without them there is no name to export, and the line does not compile.
#if defined(VEXA_PLUGIN_NAME) && defined(VEXA_PLUGIN_ENTRY)
#define VEXA_PLUGIN(PluginClass)                                                                        \
  extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL VEXA_PLUGIN_ENTRY(::Vexa::PluginHandshake* record);     \
  extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL VEXA_PLUGIN_ENTRY(::Vexa::PluginHandshake* record) {    \
    ::Vexa::LoadModule<PluginClass>(record, VEXA_PLUGIN_NAME);                                          \
  }
#else
#define VEXA_PLUGIN(PluginClass)                                                                   \
  static_assert(false, "VEXA_PLUGIN(" #PluginClass "): build this source with vexa_add_plugin, " \
                       "which names the plug-in and its entry point");
#endif
