// Facts about the process that lines may show: the executable's base name
// (#E) and the time since the first use of the high-resolution clock (#H).
#include <atomic>
#include <cstdio>
#include <string>

#include "vexa/log/internal/logger_lock.h"

namespace Vexa::Internal {
namespace {

std::atomic<const char*> baseName{"<unknown>"};
std::atomic<std::int64_t> firstCounter{0};
std::atomic<bool> clockUsed{false};

}  // namespace

const char* BaseNameOf(const char* fileName) noexcept {
  if (fileName == nullptr) return "";
  const char* base = fileName;
  for (const char* c = fileName; *c != '\0'; ++c) {
#if defined(_WIN32)
    const bool separator = *c == '\\';
#else
    // Module names here use "/"; a backslash is still taken as a separator.
    const bool separator = *c == '\\' || *c == '/';
#endif
    if (separator) base = c + 1;
  }
  return base;
}

const char* ExecutableBaseName() noexcept { return baseName.load(std::memory_order_acquire); }

void ReadExecutableBaseName() {
  static std::atomic<bool> read{false};
  if (read.exchange(true)) return;
  const std::string fileName = Platform::ExecutableFileName();
  if (fileName.empty()) return;  // the system cannot tell: stays "<unknown>"
  // A static buffer, not the heap: lines may be formatted during exit, and a
  // library that is unloaded must not leave a block behind.
  static char name[512];
  std::snprintf(name, sizeof name, "%s", BaseNameOf(fileName.c_str()));
  baseName.store(name, std::memory_order_release);
}

void ElapsedSinceFirstUse(std::int64_t& seconds, std::int32_t& milliseconds) noexcept {
  const std::int64_t now = Platform::HighResolutionCounter();
  if (!clockUsed.load(std::memory_order_acquire)) {
    std::int64_t expected = 0;
    firstCounter.compare_exchange_strong(expected, now);
    clockUsed.store(true, std::memory_order_release);
  }
  const std::int64_t frequency = Platform::HighResolutionFrequency();
  std::int64_t elapsed = now - firstCounter.load();
  if (elapsed < 0 || frequency <= 0) elapsed = 0;
  seconds = frequency > 0 ? elapsed / frequency : 0;
  milliseconds = frequency > 0 ? static_cast<std::int32_t>((elapsed % frequency) * 1000 / frequency) : 0;
}

}  // namespace Vexa::Internal
