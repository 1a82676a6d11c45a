#include "platform/internal/test_hooks.h"

namespace Vexa::Platform {

EventTracingFunctions FindEventTracingFunctions() noexcept {
  EventTracingFunctions functions;
  Internal::InstalledEventTracing(&functions);
  return functions;
}

}  // namespace Vexa::Platform
