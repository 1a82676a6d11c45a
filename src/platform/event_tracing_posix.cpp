#include "vexa/platform/internal/stand_ins.h"

namespace Vexa::Platform {

// No system tracing here: only a test's stand-ins, when installed.
EventTracingFunctions FindEventTracingFunctions() noexcept {
  const EventTracingFunctions* standIns = Internal::eventTracingStandIns.load();
  return standIns != nullptr ? *standIns : EventTracingFunctions{};
}

}  // namespace Vexa::Platform
