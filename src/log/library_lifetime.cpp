/*
 * Runs the log layer's load and unload steps; the exchange on loaded makes each call do nothing
 * unless it changes the state.
 */
#include "vexa/log/library_lifetime.h"

#include <atomic>

#include "vexa/log/event_providers.h"
#include "vexa/log/log.h"

namespace Vexa {
namespace {

std::atomic<bool> loaded{false};

}  // namespace

void OnLibraryLoad() {
  if (loaded.exchange(true)) return;
  RegisterCategory("LOC");
  EventProviders::RegisterProviders();
}

void OnLibraryUnload() {
  if (!loaded.exchange(false)) return;
  EventProviders::UnregisterProviders();
}

}  // namespace Vexa
