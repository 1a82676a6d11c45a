// The process's event-tracing providers.
//
// Registered when the library loads (OnLibraryLoad), when the system has
// event tracing; every call is skipped when its function was not found. The
// enable callback keeps the level and keyword masks a tracing session asked
// for, so that IsEnabled is cheap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/platform/event_tracing.h"

namespace Vexa::EventProviders {

inline constexpr std::size_t kProviderCount = 4;
// The provider whose thread-name event names the main thread.
inline constexpr std::size_t kThreadNameProvider = 1;

// The provider identifiers, in registration order.
const Platform::TracingGuid& ProviderGuid(std::size_t index);

// Looks up the tracing functions and registers the four providers when all
// three were found; then, when the thread-name provider is enabled, writes
// the thread-name event for "Main thread". Does nothing when already done.
void RegisterProviders();

// Unregisters what RegisterProviders registered.
void UnregisterProviders();

bool IsRegistered(std::size_t index);

// Whether a session wants events of this level and keyword from the provider.
bool IsEnabled(std::size_t index, std::uint8_t level, std::uint64_t keyword);

// Writes the thread-name event (id 103, opcode 14, task 2, keyword 1) with
// the calling thread's id and name (null is written as "NULL"), when the
// thread-name provider is registered and enabled.
void WriteThreadName(const char* name);

}  // namespace Vexa::EventProviders
