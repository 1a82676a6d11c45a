// Where the system-specific files look for what a test put in place of the
// debugger and the event-tracing functions.
//
// The shipped library only ever reads these (they stay null there): the
// functions that set them live in platform/testing (vexa_platform_testing),
// which only test programs link.
#pragma once

#include <atomic>

#include "vexa/platform/event_tracing.h"
#include "vexa/platform/platform.h"

namespace Vexa::Platform::Internal {

// Receives DebuggerOutput's text instead of the system's debugger channel.
extern std::atomic<DebuggerSink> debuggerSinkStandIn;
// Returned by FindEventTracingFunctions instead of the system's functions.
extern std::atomic<const EventTracingFunctions*> eventTracingStandIns;

}  // namespace Vexa::Platform::Internal
