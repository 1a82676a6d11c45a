#include "vexa/plugin/memory_stats.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vexa::AllocationCounters {
namespace {

// Every allocation and free of the library passes through here, from every
// thread the host calls in on. One set of shared counters made each of them
// fight over one cache line (a tenth of a busy host's time in the plug-in),
// so the four totals are kept in shards that threads rarely share, and only
// the bytes in use, which the peak needs at every step, stay in one place.
// 64-bit atomics are lock-free on every target we build for (cmpxchg8b on
// i686).
struct alignas(64) Shard {
  std::atomic<std::uint64_t> bytesAllocated{0};
  std::atomic<std::uint64_t> allocations{0};
  std::atomic<std::uint64_t> bytesFreed{0};
  std::atomic<std::uint64_t> frees{0};
};

constexpr unsigned kShardBits = 5;
constexpr std::size_t kShardCount = std::size_t{1} << kShardBits;
Shard shards[kShardCount];

// Signed: a block allocated before the hooks were installed may be freed
// through them, and that must not look like a huge figure in use.
alignas(64) std::atomic<std::int64_t> bytesInUse{0};
alignas(64) std::atomic<std::uint64_t> peakBytes{0};
std::atomic<std::uint64_t> peakBlocks{0};

// The running thread's shard. Threads' stacks lie at least 64 KiB apart, so
// the address of a local names the thread well enough without thread-local
// storage, which may itself allocate. Two threads that share a shard only
// share its cache line; the counts stay exact.
Shard& ThisThreadsShard() noexcept {
  const char marker = 0;
  const auto page = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&marker) >> 16);
  return shards[(page * 2654435761u) >> (32 - kShardBits)];
}

std::uint64_t Sum(std::atomic<std::uint64_t> Shard::*counter) noexcept {
  std::uint64_t total = 0;
  for (const Shard& shard : shards) total += (shard.*counter).load(std::memory_order_relaxed);
  return total;
}

// Two totals read one after the other may see a free whose allocation they
// missed.
std::uint64_t Difference(std::uint64_t total, std::uint64_t taken) noexcept {
  return total > taken ? total - taken : 0;
}

}  // namespace

void RecordAllocation(std::uint64_t bytes) noexcept {
  Shard& shard = ThisThreadsShard();
  shard.bytesAllocated.fetch_add(bytes, std::memory_order_relaxed);
  shard.allocations.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t now = bytesInUse.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
                           static_cast<std::int64_t>(bytes);
  if (now <= 0) return;
  const auto inUse = static_cast<std::uint64_t>(now);
  std::uint64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (inUse > peak) {
    if (peakBytes.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
      peakBlocks.store(Difference(Sum(&Shard::allocations), Sum(&Shard::frees)), std::memory_order_relaxed);
      break;
    }
  }
}

void RecordFree(std::uint64_t bytes) noexcept {
  Shard& shard = ThisThreadsShard();
  shard.bytesFreed.fetch_add(bytes, std::memory_order_relaxed);
  shard.frees.fetch_add(1, std::memory_order_relaxed);
  bytesInUse.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void RecordReallocation(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept {
  RecordFree(oldBytes);
  RecordAllocation(newBytes);
}

void Read(MemoryStats& stats) noexcept {
  stats.peakBytes = peakBytes.load();
  stats.peakBlocks = peakBlocks.load();
  stats.bytesAllocated = Sum(&Shard::bytesAllocated);
  stats.allocations = Sum(&Shard::allocations);
  stats.bytesFreed = Sum(&Shard::bytesFreed);
  stats.frees = Sum(&Shard::frees);
  stats.reserved0 = 0;
  stats.reserved1 = 0;
}

}  // namespace Vexa::AllocationCounters
