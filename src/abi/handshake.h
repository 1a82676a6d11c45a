// The handshake: the record the host passes to the plug-in's entry point, the
// entries it gets back, and the memory statistics one of them fills.
//
// The host calls the exported entry point once with a PluginHandshake whose
// first three words hold its API version; the plug-in fills all seven words.
// From then on the host reaches the plug-in through the PluginInterface, each
// entry with the plug-in object (word 16) first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/abi/binding_table.h"
#include "vexa/abi/calling_convention.h"
#include "vexa/abi/host_table.h"

namespace Vexa {

// The plug-in object; to the host an opaque pointer it passes back.
class AppModule;

struct MemoryStats;

#pragma pack(push, 1)

// The three entries the host reaches after the handshake, in this order.
struct PluginInterface {
  // Returns the plug-in's start result as an 8-bit truth value.
  std::uint8_t(VEXA_CDECL* startPlugin)(AppModule* plugin, HostServices* services);
  // Destroys the plug-in object.
  void(VEXA_CDECL* stopPlugin)(AppModule* plugin);
  // Fills stats from process-wide counters; plugin is not used.
  void(VEXA_CDECL* getMemoryStats)(AppModule* plugin, MemoryStats* stats);
};

// In: the host's API version in the first three words. Out: all seven words.
struct PluginHandshake {
  std::uint32_t major;                // 0
  std::uint32_t minor;                // 4
  std::uint32_t patch;                // 8
  PluginInterface* pluginInterface;   // 12
  AppModule* plugin;                  // 16
  const char* shortName;              // 20
  BindingTableSummary* bindingTable;  // 24
};

// Allocation counters of the plug-in, then two words that are always 0.
struct MemoryStats {
  std::uint64_t peakBytes;       // 0: bytes in use at the peak
  std::uint64_t peakBlocks;      // 8: live blocks at that peak
  std::uint64_t bytesAllocated;  // 16
  std::uint64_t allocations;     // 24
  std::uint64_t bytesFreed;      // 32
  std::uint64_t frees;           // 40
  std::uint32_t reserved0;       // 48
  std::uint32_t reserved1;       // 52
};

#pragma pack(pop)

// The entry point the library exports under the plug-in's load name.
using PluginEntryPoint = void(VEXA_CDECL*)(PluginHandshake* record);

static_assert(sizeof(PluginInterface) == 3 * sizeof(void*));
static_assert(sizeof(MemoryStats) == 56);
static_assert(offsetof(MemoryStats, reserved0) == 48);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginHandshake) == 28);
static_assert(offsetof(PluginHandshake, pluginInterface) == 12);
static_assert(offsetof(PluginHandshake, plugin) == 16);
static_assert(offsetof(PluginHandshake, shortName) == 20);
static_assert(offsetof(PluginHandshake, bindingTable) == 24);
static_assert(sizeof(PluginInterface) == 12);
#endif

}  // namespace Vexa
