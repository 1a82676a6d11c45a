/*
 * Registers the four event-tracing providers through tracing functions the platform looks up at
 * run time. It keeps what each tracing session asked for in atomics, so IsEnabled needs no lock.
 * OnEnable is the system's callback that fills those atomics. RegisterProviders,
 * UnregisterProviders and WriteThreadName share registrationLock, the looked-up functions and each
 * provider's handle.
 */
#include "vexa/log/event_providers.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "vexa/platform/platform.h"

namespace Vexa::EventProviders {
namespace {

using Platform::TracingGuid;

constexpr TracingGuid kGuids[kProviderCount] = {
    {0x2F9EFE86, 0x4AF7, 0x4F37, {0xA4, 0x0F, 0x94, 0xB9, 0x09, 0xA1, 0x57, 0xD6}},
    {0xEA08C559, 0x95A8, 0x4AA2, {0xAF, 0xA6, 0x18, 0x73, 0x8E, 0xEC, 0x6D, 0x37}},
    {0x10F6728C, 0xEF92, 0x4BF1, {0x83, 0x97, 0x49, 0xE6, 0x93, 0xA6, 0xEB, 0x74}},
    {0x46DD7F96, 0x60CB, 0x416B, {0x80, 0x85, 0xDA, 0x5C, 0xD8, 0xF4, 0x91, 0xDD}},
};

constexpr Platform::EventDescriptor kThreadNameEvent{103, 0, 0, 0, 14, 2, 1};

// What a session asked of one provider. The system calls the enable callback
// on threads of its own, hence the atomics.
struct Provider {
  std::atomic<bool> registered{false};
  std::atomic<bool> enabled{false};
  std::atomic<std::uint8_t> level{0};
  std::atomic<std::uint64_t> matchAnyKeyword{0};
  std::atomic<std::uint64_t> matchAllKeyword{0};
  // Written only under registrationLock, and meaningful only while registered is true.
  Platform::TracingHandle handle = 0;
};

Provider providers[kProviderCount];
Platform::EventTracingFunctions functions;
std::mutex registrationLock;

// On enable, the level and masks are stored before enabled, so a reader that sees enabled true
// also sees what that session asked for.
void VEXA_TRACING_CALL OnEnable(const TracingGuid*, std::uint32_t isEnabled, std::uint8_t level,
                                std::uint64_t matchAnyKeyword, std::uint64_t matchAllKeyword, void*, void* context) {
  auto* provider = static_cast<Provider*>(context);
  if (provider == nullptr) return;
  switch (isEnabled) {
    case 0:  // disabled
      provider->enabled.store(false);
      provider->level.store(0);
      provider->matchAnyKeyword.store(0);
      provider->matchAllKeyword.store(0);
      break;
    case 1:  // enabled
      provider->level.store(level);
      provider->matchAnyKeyword.store(matchAnyKeyword);
      provider->matchAllKeyword.store(matchAllKeyword);
      provider->enabled.store(true);
      break;
    default:  // a request for the state changes nothing
      break;
  }
}

}  // namespace

const TracingGuid& ProviderGuid(std::size_t index) { return kGuids[index < kProviderCount ? index : 0]; }

void RegisterProviders() {
  {
    std::lock_guard<std::mutex> guard(registrationLock);
    // Any one registered provider counts as done, so a later call after a partial registration
    // registers nothing more.
    for (const Provider& provider : providers)
      if (provider.registered.load()) return;
    functions = Platform::FindEventTracingFunctions();
    // Without EventUnregister a registration could not be taken back before
    // the library, and its enable callback, go away.
    if (functions.eventRegister == nullptr || functions.eventWrite == nullptr || functions.eventUnregister == nullptr)
      return;
    for (std::size_t i = 0; i < kProviderCount; ++i) {
      Provider& provider = providers[i];
      Platform::TracingHandle handle = 0;
      // A zero result is success; a provider that fails stays unregistered while the others are
      // still tried.
      if (functions.eventRegister(&kGuids[i], &OnEnable, &provider, &handle) == 0) {
        provider.handle = handle;
        provider.registered.store(true);
      }
    }
  }
  // Called after the block because it takes registrationLock itself, which a std::mutex cannot
  // take twice on one thread.
  WriteThreadName("Main thread");
}

void UnregisterProviders() {
  std::lock_guard<std::mutex> guard(registrationLock);
  for (Provider& provider : providers) {
    // The exchange undoes each registration once, even when this runs twice.
    if (!provider.registered.exchange(false)) continue;
    if (functions.eventUnregister != nullptr) functions.eventUnregister(provider.handle);
    provider.handle = 0;
    provider.enabled.store(false);
    provider.level.store(0);
    provider.matchAnyKeyword.store(0);
    provider.matchAllKeyword.store(0);
  }
}

bool IsRegistered(std::size_t index) { return index < kProviderCount && providers[index].registered.load(); }

bool IsEnabled(std::size_t index, std::uint8_t level, std::uint64_t keyword) {
  if (index >= kProviderCount) return false;
  const Provider& provider = providers[index];
  if (!provider.registered.load() || !provider.enabled.load()) return false;
  const std::uint8_t enabledLevel = provider.level.load();
  // Zero on either side passes any level; otherwise a session at level 4 refuses an event of level
  // 5.
  if (level != 0 && enabledLevel != 0 && level > enabledLevel) return false;
  const std::uint64_t any = provider.matchAnyKeyword.load();
  const std::uint64_t all = provider.matchAllKeyword.load();
  // With keyword 3, any 2 and all 1, the event passes: it shares a bit with any and holds every
  // bit of all.
  if (keyword == 0 || any == 0) return true;
  return (keyword & any) != 0 && (keyword & all) == all;
}

void WriteThreadName(const char* name) {
  if (!IsEnabled(kThreadNameProvider, kThreadNameEvent.level, kThreadNameEvent.keyword)) return;
  // The lock keeps UnregisterProviders from dropping the handle between this check and eventWrite,
  // hence the second check under it.
  std::lock_guard<std::mutex> guard(registrationLock);
  const Provider& provider = providers[kThreadNameProvider];
  if (functions.eventWrite == nullptr || !provider.registered.load()) return;

  const std::uint32_t threadId = Platform::CurrentThreadId();
  const char* text = name != nullptr ? name : "NULL";
  Platform::EventDataDescriptor data[2] = {
      {reinterpret_cast<std::uintptr_t>(&threadId), sizeof threadId, 0},
      {reinterpret_cast<std::uintptr_t>(text), static_cast<std::uint32_t>(std::strlen(text) + 1), 0},
  };
  Platform::EventDescriptor descriptor = kThreadNameEvent;
  functions.eventWrite(provider.handle, &descriptor, 2, data);
}

}  // namespace Vexa::EventProviders
