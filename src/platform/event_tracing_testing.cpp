#include <mutex>

#include "platform/internal/test_hooks.h"

namespace Vexa::Platform {
namespace {

// A plain mutex: installing stand-ins is rare and happens outside the
// library's load and unload steps.
std::mutex& StandInLock() {
  static std::mutex lock;
  return lock;
}

bool standInsInstalled = false;
EventTracingFunctions standIns;

}  // namespace

void SetEventTracingForTesting(const EventTracingFunctions* functions) noexcept {
  std::lock_guard<std::mutex> guard(StandInLock());
  standInsInstalled = functions != nullptr;
  standIns = functions != nullptr ? *functions : EventTracingFunctions{};
}

namespace Internal {

bool InstalledEventTracing(EventTracingFunctions* functions) noexcept {
  std::lock_guard<std::mutex> guard(StandInLock());
  if (!standInsInstalled) return false;
  *functions = standIns;
  return true;
}

}  // namespace Internal
}  // namespace Vexa::Platform
