#include "platform/testing/stand_ins.h"

#include <mutex>

#include "platform/internal/stand_ins.h"

namespace Vexa::Platform {
namespace {

std::mutex& StandInLock() {
  static std::mutex lock;
  return lock;
}

// Two copies, used in turn: a reader still holding the pointer to the last
// set keeps valid functions while the next set is written into the other.
EventTracingFunctions copies[2];
int nextCopy = 0;

}  // namespace

void SetDebuggerSinkForTesting(DebuggerSink sink) noexcept { Internal::debuggerSinkStandIn.store(sink); }

void SetEventTracingForTesting(const EventTracingFunctions* functions) noexcept {
  std::lock_guard<std::mutex> guard(StandInLock());
  if (functions == nullptr) {
    Internal::eventTracingStandIns.store(nullptr);
    return;
  }
  EventTracingFunctions& copy = copies[nextCopy];
  nextCopy = 1 - nextCopy;
  copy = *functions;
  Internal::eventTracingStandIns.store(&copy);
}

}  // namespace Vexa::Platform
