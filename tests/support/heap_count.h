// Counts the platform layer's heap blocks (Platform::AllocateHeapBlock and
// its kin) while a HeapCount is alive, as the plug-in's memory statistics do.
#pragma once

#include <cstdint>

#include "vexa/platform/platform.h"

namespace Vexa::Testing {

// What the heap reported while a HeapCount was alive.
struct HeapTally {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
  std::uint64_t bytesAllocated = 0;
  std::uint64_t bytesFreed = 0;
  std::uint64_t bytesInUse = 0;
  std::uint64_t peakBytes = 0;
};
inline HeapTally tally;

class HeapCount {
 public:
  HeapCount() noexcept {
    tally = {};
    Platform::SetHeapAccounting(&kAccounting);
  }
  ~HeapCount() { Platform::SetHeapAccounting(nullptr); }
  HeapCount(const HeapCount&) = delete;
  HeapCount& operator=(const HeapCount&) = delete;

 private:
  static void Allocated(std::uint64_t bytes) noexcept {
    ++tally.allocations;
    tally.bytesAllocated += bytes;
    tally.bytesInUse += bytes;
    tally.peakBytes = tally.bytesInUse > tally.peakBytes ? tally.bytesInUse : tally.peakBytes;
  }
  static void Freed(std::uint64_t bytes) noexcept {
    ++tally.frees;
    tally.bytesFreed += bytes;
    tally.bytesInUse -= bytes;
  }
  static constexpr Platform::HeapAccounting kAccounting{&Allocated, &Freed};
};

}  // namespace Vexa::Testing
