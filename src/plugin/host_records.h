// The records that cross the boundary between the host and the plug-in.
//
// The host passes a PluginHandshake to the entry point and gets it back filled;
// it then starts the plug-in through the PluginInterface with its HostServices,
// whose HostFunctionTable is the plug-in's only way back into the host. All
// records are packed, pointer fields are plain pointers, and on 32-bit targets
// every size and offset below is pinned to what the host expects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/abi.h"
// The records of REST calls, both directions (request, response).
#include "rest/rest_records.h"

namespace Vexa {

class AppModule;

struct BindingTableSummary;
struct HostServices;
struct MemoryStats;

#pragma pack(push, 1)

// The three entry points the host reaches after the handshake. Each takes the
// plug-in object (word 16 of the handshake) first.
struct PluginInterface {
  // Returns the plug-in's Start result as an 8-bit truth value.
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

// The export table summary: functions, types and events with their counts. A
// plug-in with nothing registered hands out null pointers and zero counts.
struct BindingTableSummary {
  const void* functions;        // 0: first function entry
  std::uint32_t functionCount;  // 4
  const void* types;            // 8: first type record
  std::uint32_t typeCount;      // 12
  const void* events;           // 16: first event record
  std::uint32_t eventCount;     // 20
};

// One event as exchanged with the host, both ways.
struct HostEvent {
  const char* name;          // 0: NUL-terminated event name
  std::uint8_t payload[12];  // 4: the payload in the host's flat value form
  std::uint32_t word;        // 16: chosen by the sender; the plug-in sends 0
  void* context;             // 20: on delivery the subscription's context; 0 when sending
};

// Callbacks the plug-in hands to the host.
using HostEventCallback = void(VEXA_CDECL*)(HostEvent* event);
using HostTimerCallback = void(VEXA_CDECL*)(void* context);

// The host's services, each called with the table itself first.
struct HostFunctionTable {
  void(VEXA_CDECL* request)(HostFunctionTable* self, RestResponseRecord* response,
                            RestRequestRecord* request);                                        // 0
  void(VEXA_CDECL* call1)(HostFunctionTable* self, std::uint32_t first, std::uint32_t second);  // 1
  void(VEXA_CDECL* sendEvent)(HostFunctionTable* self, HostEvent* event);                       // 2
  void(VEXA_CDECL* subscribe)(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                              HostEventCallback callback, void* context, std::uint32_t flags);  // 3
  void(VEXA_CDECL* unsubscribe)(HostFunctionTable* self, const char* eventName,
                                std::uint32_t moduleHandle);  // 4
  void(VEXA_CDECL* scheduleCallback)(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                     void* context, double delaySeconds, std::uint32_t zero);    // 5
  void(VEXA_CDECL* yield)(HostFunctionTable* self);                                              // 6
  void(VEXA_CDECL* beginWait)(HostFunctionTable* self, const char* label, std::uint32_t zero);   // 7
  void(VEXA_CDECL* endWait)(HostFunctionTable* self);                                            // 8
  void(VEXA_CDECL* writeLog)(HostFunctionTable* self, std::int32_t level, const char* message);  // 9
};

// What StartPlugin receives; the plug-in keeps the pointer for its whole life.
struct HostServices {
  HostFunctionTable* functions;  // word 0
  std::uint32_t moduleHandle;    // word 1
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

static_assert(sizeof(PluginInterface) == 3 * sizeof(void*));
static_assert(sizeof(HostFunctionTable) == 10 * sizeof(void*));
static_assert(sizeof(MemoryStats) == 56);
static_assert(offsetof(MemoryStats, reserved0) == 48);

// The layouts the host expects, pinned where pointers are 32-bit.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginHandshake) == 28);
static_assert(offsetof(PluginHandshake, pluginInterface) == 12);
static_assert(offsetof(PluginHandshake, plugin) == 16);
static_assert(offsetof(PluginHandshake, shortName) == 20);
static_assert(offsetof(PluginHandshake, bindingTable) == 24);
static_assert(sizeof(PluginInterface) == 12);
static_assert(sizeof(HostServices) == 8);
static_assert(offsetof(HostServices, moduleHandle) == 4);
static_assert(sizeof(HostFunctionTable) == 40);
static_assert(offsetof(HostFunctionTable, writeLog) == 36);
static_assert(sizeof(BindingTableSummary) == 24);
static_assert(offsetof(BindingTableSummary, eventCount) == 20);
static_assert(sizeof(HostEvent) == 24);
static_assert(offsetof(HostEvent, payload) == 4);
static_assert(offsetof(HostEvent, word) == 16);
static_assert(offsetof(HostEvent, context) == 20);
#endif

}  // namespace Vexa
