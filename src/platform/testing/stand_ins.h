// Stand-ins for the system's debugger output and event-tracing functions, for
// tests of the layers that use them. Only test programs link this part
// (vexa_platform_testing); the shipped library cannot install anything.
//
//   Platform::SetDebuggerSinkForTesting([](const char* text) { lines.push_back(text); });
//   Platform::DebuggerOutput("hello");   // reaches the sink, not the debugger
//   Platform::SetDebuggerSinkForTesting(nullptr);
#pragma once

#include "vexa/platform/event_tracing.h"
#include "vexa/platform/platform.h"

namespace Vexa::Platform {

// Routes DebuggerOutput to sink (nullptr restores the system's).
void SetDebuggerSinkForTesting(DebuggerSink sink) noexcept;

// Makes FindEventTracingFunctions return *functions (copied) until called
// again with nullptr. Install before the code under test looks them up, not
// while it does.
void SetEventTracingForTesting(const EventTracingFunctions* functions) noexcept;

}  // namespace Vexa::Platform
