// The system's event tracing (Advapi32's EventRegister, EventWrite and
// EventUnregister), reached through function pointers looked up at run time.
//
// The types mirror the system's records byte for byte so that the pointers can
// be called directly; they are declared here so that no caller needs the
// system's headers. Where the system has no such tracing, every pointer is
// null and callers skip their tracing calls.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VEXA_TRACING_CALL __stdcall
#else
#define VEXA_TRACING_CALL
#endif

namespace Vexa::Platform {

struct TracingGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
static_assert(sizeof(TracingGuid) == 16);

// Describes one kind of event.
struct EventDescriptor {
  std::uint16_t id;
  std::uint8_t version;
  std::uint8_t channel;
  std::uint8_t level;
  std::uint8_t opcode;
  std::uint16_t task;
  std::uint64_t keyword;
};
static_assert(sizeof(EventDescriptor) == 16);

// One item of an event's payload; pointer is the item's address as a number.
struct EventDataDescriptor {
  std::uint64_t pointer;
  std::uint32_t size;
  std::uint32_t reserved;
};
static_assert(sizeof(EventDataDescriptor) == 16);

using TracingHandle = std::uint64_t;

// Called by the system when a tracing session enables (isEnabled 1), disables
// (0) or asks for the state of (2) a provider.
using EventEnableCallback = void(VEXA_TRACING_CALL*)(const TracingGuid* sourceId, std::uint32_t isEnabled,
                                                     std::uint8_t level, std::uint64_t matchAnyKeyword,
                                                     std::uint64_t matchAllKeyword, void* filterData,
                                                     void* callbackContext);

using EventRegisterFunction = std::uint32_t(VEXA_TRACING_CALL*)(const TracingGuid* providerId,
                                                                EventEnableCallback enableCallback,
                                                                void* callbackContext, TracingHandle* handle);
using EventWriteFunction = std::uint32_t(VEXA_TRACING_CALL*)(TracingHandle handle, const EventDescriptor* descriptor,
                                                             std::uint32_t dataCount, EventDataDescriptor* data);
using EventUnregisterFunction = std::uint32_t(VEXA_TRACING_CALL*)(TracingHandle handle);

struct EventTracingFunctions {
  EventRegisterFunction eventRegister = nullptr;
  EventWriteFunction eventWrite = nullptr;
  EventUnregisterFunction eventUnregister = nullptr;
};

// Looks the three functions up (on Windows in "Advapi32.dll"); each one that
// is missing is null. Elsewhere all are null, unless a test installed
// stand-ins.
EventTracingFunctions FindEventTracingFunctions() noexcept;

}  // namespace Vexa::Platform
