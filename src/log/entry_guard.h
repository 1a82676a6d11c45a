// The plug-in's guards of the functions the host calls: whatever a body
// throws is logged and the entry answers as it does on failure, so nothing
// thrown ever unwinds into the host (abi/boundary_guard.h).
//
// One guard per kind of entry, by what the entry answers:
//
//   a truth value   StartPlugin, a stream's read: 0
//     return GuardTruthEntry("StartPlugin", [&] { return Start() ? 1 : 0; });
//   nothing         StopPlugin, GetMemoryStats, the entry point, event and
//                   timer deliveries, a stream's close, a response's release
//     GuardVoidEntry("timer delivery", [&] { Fire(context); });
//   a record        a function's dispatch entry: fail(text) writes the
//                   failure answer into the record the host passed in
//     GuardRecordEntry("REST dispatch", [&] { Dispatch(...); },
//                      [&](const char* text) { AnswerThrown(*response, text); });
//
// What was caught is logged at level ERROR:
//   "Exception caught at the host boundary in <entry>: <text>"
#pragma once

#include <cstdint>
#include <utility>

#include "vexa/abi/boundary_guard.h"

namespace Vexa {

// Logs what a guard caught. Never throws.
void LogEscapedException(const char* entry, const char* text) noexcept;

template <class Body>
std::uint8_t GuardTruthEntry(const char* entry, Body&& body) noexcept {
  return Abi::GuardResult<std::uint8_t>(entry, LogEscapedException, 0, std::forward<Body>(body));
}

template <class Body>
void GuardVoidEntry(const char* entry, Body&& body) noexcept {
  Abi::GuardVoid(entry, LogEscapedException, std::forward<Body>(body));
}

template <class Body, class Fail>
void GuardRecordEntry(const char* entry, Body&& body, Fail&& fail) noexcept {
  Abi::GuardRecord(entry, LogEscapedException, std::forward<Body>(body), std::forward<Fail>(fail));
}

}  // namespace Vexa
