// What the system-specific files need from the stand-ins tests install.
#pragma once

#include "platform/event_tracing.h"
#include "platform/platform.h"

namespace Vexa::Platform::Internal {

// The sink installed by SetDebuggerSinkForTesting, or nullptr.
DebuggerSink InstalledDebuggerSink() noexcept;

// Copies the stand-ins installed by SetEventTracingForTesting into *functions
// and returns true, or returns false when none are installed.
bool InstalledEventTracing(EventTracingFunctions* functions) noexcept;

}  // namespace Vexa::Platform::Internal
