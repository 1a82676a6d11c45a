#include "vexa/platform/testing/stand_ins.h"

#include "vexa/platform/internal/stand_ins.h"

namespace Vexa::Platform {
namespace {

// Installed before the code under test looks the functions up, never while
// it does (the header's contract), so one copy serves.
EventTracingFunctions installed;

}  // namespace

void SetDebuggerSinkForTesting(DebuggerSink sink) noexcept { Internal::debuggerSinkStandIn.store(sink); }

void SetEventTracingForTesting(const EventTracingFunctions* functions) noexcept {
  if (functions == nullptr) {
    Internal::eventTracingStandIns.store(nullptr);
    return;
  }
  installed = *functions;
  Internal::eventTracingStandIns.store(&installed);
}

}  // namespace Vexa::Platform
