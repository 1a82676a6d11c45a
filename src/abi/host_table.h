// The host's side of the boundary: its function table, the services record
// that carries it, and the event record exchanged both ways.
//
// The plug-in receives HostServices once, in StartPlugin, and keeps the
// pointer for its whole life. Every entry of the HostFunctionTable takes the
// table itself first; the plug-in only calls them, the host implements them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/abi/calling_convention.h"
#include "vexa/abi/rest_records.h"

namespace Vexa {

#pragma pack(push, 1)

// One event as exchanged with the host, both ways. The payload is the bytes
// of one HostValue (12 on the host's interface, wider where pointers are), to
// be copied in and out whole.
struct HostEvent {
  const char* name;                         // 0: NUL-terminated event name
  std::uint8_t payload[sizeof(HostValue)];  // 4: the payload as a HostValue (abi/host_value_record.h)
  std::uint32_t word;                       // 16: chosen by the sender; the plug-in sends 0
  void* context;                            // 20: on delivery the subscription's context; 0 when sending
};

#pragma pack(pop)

// Callbacks the plug-in hands to the host: event delivery (with the event,
// whose context is the one given when subscribing) and a scheduled callback
// (with the context given when scheduling).
using HostEventCallback = void(VEXA_CDECL*)(HostEvent* event);
using HostTimerCallback = void(VEXA_CDECL*)(void* context);

#pragma pack(push, 1)

// The host's services, each called with the table itself first, in this order.
struct HostFunctionTable {
  // A REST request to the host, answered before the call returns.
  void(VEXA_CDECL* request)(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* request);
  // Two words; not used by this plug-in.
  void(VEXA_CDECL* call1)(HostFunctionTable* self, std::uint32_t first, std::uint32_t second);
  void(VEXA_CDECL* sendEvent)(HostFunctionTable* self, HostEvent* event);
  void(VEXA_CDECL* subscribe)(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                              HostEventCallback callback, void* context, std::uint32_t flags);
  void(VEXA_CDECL* unsubscribe)(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle);
  // Calls callback(context) once, after the delay; `zero` is always 0.
  void(VEXA_CDECL* scheduleCallback)(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                     void* context, double delaySeconds, std::uint32_t zero);
  void(VEXA_CDECL* yield)(HostFunctionTable* self);
  // Marks the start of a labelled wait; `zero` is always 0.
  void(VEXA_CDECL* beginWait)(HostFunctionTable* self, const char* label, std::uint32_t zero);
  void(VEXA_CDECL* endWait)(HostFunctionTable* self);
  // One message of the plug-in's log (level and text, not a formatted line).
  void(VEXA_CDECL* writeLog)(HostFunctionTable* self, std::int32_t level, const char* message);
};

// What StartPlugin receives.
struct HostServices {
  HostFunctionTable* functions;  // word 0
  std::uint32_t moduleHandle;    // word 1: passed back on subscriptions and requests
};

#pragma pack(pop)

static_assert(sizeof(HostFunctionTable) == 10 * sizeof(void*));

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostEvent) == 24);
static_assert(offsetof(HostEvent, payload) == 4);
static_assert(offsetof(HostEvent, word) == 16);
static_assert(offsetof(HostEvent, context) == 20);
static_assert(sizeof(HostFunctionTable) == 40);
static_assert(offsetof(HostFunctionTable, subscribe) == 12);
static_assert(offsetof(HostFunctionTable, scheduleCallback) == 20);
static_assert(offsetof(HostFunctionTable, writeLog) == 36);
static_assert(sizeof(HostServices) == 8);
static_assert(offsetof(HostServices, moduleHandle) == 4);
#endif

}  // namespace Vexa
