/*
 * Keeps the debugger sink a test installs; the atomic lets another thread read it while it is
 * swapped.
 */
#include <atomic>

#include "platform/internal/test_hooks.h"

namespace Vexa::Platform {
namespace {

// Null until a test installs one.
std::atomic<DebuggerSink> installedSink{nullptr};

}  // namespace

void SetDebuggerSinkForTesting(DebuggerSink sink) noexcept { installedSink.store(sink); }

namespace Internal {

DebuggerSink InstalledDebuggerSink() noexcept { return installedSink.load(); }

}  // namespace Internal
}  // namespace Vexa::Platform
