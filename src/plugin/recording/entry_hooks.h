// The recorded form of each function the host calls in the plug-in. Each C
// entry begins with
//
//   if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
//     return Recording::RecordedDispatch(*recorder, &DispatchUnrecorded, response, request);
//
// and otherwise runs as it always did. Each function here writes the call's
// line, runs the entry's own body (`run`), and writes its return line; none
// throws.
#pragma once

#include <cstdint>

#include "vexa/abi/handshake.h"
#include "vexa/abi/host_table.h"
#include "vexa/abi/rest_records.h"

namespace Vexa::Recording {

class Recorder;

// After the handshake wrote `record`: its line, with the host's version in and
// the plug-in's answer out; notes the binding table's functions.
void RecordHandshake(Recorder& recorder, const PluginHandshake& record, std::uint32_t hostMajor,
                     std::uint32_t hostMinor, std::uint32_t hostPatch) noexcept;

std::uint8_t RecordedStart(Recorder& recorder, std::uint8_t (*run)(AppModule*, HostServices*), AppModule* plugin,
                           HostServices* services) noexcept;
void RecordedStop(Recorder& recorder, void (*run)(AppModule*), AppModule* plugin) noexcept;
void RecordedMemoryStats(Recorder& recorder, void (*run)(AppModule*, MemoryStats*), AppModule* plugin,
                         MemoryStats* stats) noexcept;
void RecordedDispatch(Recorder& recorder, void (*run)(RestResponseRecord*, RestRequestRecord*),
                      RestResponseRecord* response, RestRequestRecord* request) noexcept;
void RecordedEvent(Recorder& recorder, void (*run)(HostEvent*), HostEvent* event) noexcept;
void RecordedTimer(Recorder& recorder, void (*run)(void*), void* context) noexcept;

}  // namespace Vexa::Recording
