#include "plugin/memory_stats.h"

#include <atomic>

namespace Vexa::AllocationCounters {
namespace {

// Counters of the whole process; 64-bit atomics are lock-free on every target
// we build for (cmpxchg8b on i686).
std::atomic<std::uint64_t> peakBytes{0};
std::atomic<std::uint64_t> peakBlocks{0};
std::atomic<std::uint64_t> bytesAllocated{0};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> bytesFreed{0};
std::atomic<std::uint64_t> frees{0};

// Two counters read one after the other may see a free whose allocation they
// missed; such a moment cannot be a peak.
std::uint64_t Difference(std::uint64_t total, std::uint64_t taken) noexcept {
  return total > taken ? total - taken : 0;
}

}  // namespace

void RecordAllocation(std::uint64_t bytes) noexcept {
  bytesAllocated.fetch_add(bytes, std::memory_order_relaxed);
  allocations.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t inUse =
      Difference(bytesAllocated.load(std::memory_order_relaxed), bytesFreed.load(std::memory_order_relaxed));
  std::uint64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (inUse > peak) {
    if (peakBytes.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
      peakBlocks.store(Difference(allocations.load(std::memory_order_relaxed), frees.load(std::memory_order_relaxed)),
                       std::memory_order_relaxed);
      break;
    }
  }
}

void RecordFree(std::uint64_t bytes) noexcept {
  bytesFreed.fetch_add(bytes, std::memory_order_relaxed);
  frees.fetch_add(1, std::memory_order_relaxed);
}

void RecordReallocation(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept {
  RecordFree(oldBytes);
  RecordAllocation(newBytes);
}

void Read(MemoryStats& stats) noexcept {
  stats.peakBytes = peakBytes.load();
  stats.peakBlocks = peakBlocks.load();
  stats.bytesAllocated = bytesAllocated.load();
  stats.allocations = allocations.load();
  stats.bytesFreed = bytesFreed.load();
  stats.frees = frees.load();
  stats.reserved0 = 0;
  stats.reserved1 = 0;
}

}  // namespace Vexa::AllocationCounters
