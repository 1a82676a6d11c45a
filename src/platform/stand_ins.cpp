#include "vexa/platform/internal/stand_ins.h"

namespace Vexa::Platform::Internal {

std::atomic<DebuggerSink> debuggerSinkStandIn{nullptr};
std::atomic<const EventTracingFunctions*> eventTracingStandIns{nullptr};

}  // namespace Vexa::Platform::Internal
