// Runs test code on a thread with a small stack, as the host's threads have
// (1 MiB), to show that deep input is handled without recursion.
#pragma once

#include <cstddef>
#include <functional>

namespace Vexa::TestSupport {

// The stack size of the host's threads.
inline constexpr std::size_t kHostStackBytes = 1024 * 1024;

// Runs `body` on a fresh thread whose stack is `stackBytes` and waits for it
// to end. False when the thread could not be started (the body did not run).
bool RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body);

}  // namespace Vexa::TestSupport
