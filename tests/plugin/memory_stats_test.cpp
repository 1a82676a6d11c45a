// The counters are process-wide; in this program nothing but this test reports
// to them (the allocation hooks live in the plug-in library only).
#include "vexa/plugin/memory_stats.h"

#include <gtest/gtest.h>

namespace Vexa {
namespace {

// Packed record fields are read by value: a reference to one may be
// misaligned.
template <typename T>
T Val(T value) {
  return value;
}

TEST(AllocationCounters, TrackPeakWithLiveBlocksAndRealloc) {
  namespace C = AllocationCounters;
  MemoryStats stats{};
  stats.reserved0 = stats.reserved1 = 0xFFFFFFFF;
  C::Read(stats);
  ASSERT_EQ(Val(stats.allocations), 0u) << "something else reported to the counters";
  EXPECT_EQ(Val(stats.reserved0), 0u);
  EXPECT_EQ(Val(stats.reserved1), 0u);

  C::RecordAllocation(100);
  C::RecordAllocation(50);
  C::RecordFree(100);
  C::RecordAllocation(10);  // 60 in use: below the peak of 150
  C::Read(stats);
  EXPECT_EQ(Val(stats.peakBytes), 150u);
  EXPECT_EQ(Val(stats.peakBlocks), 2u);
  EXPECT_EQ(Val(stats.bytesAllocated), 160u);
  EXPECT_EQ(Val(stats.allocations), 3u);
  EXPECT_EQ(Val(stats.bytesFreed), 100u);
  EXPECT_EQ(Val(stats.frees), 1u);

  // Growing the 50-byte block to 200: one free and one allocation, and a new
  // peak of 210 bytes in 2 blocks.
  C::RecordReallocation(50, 200);
  C::Read(stats);
  EXPECT_EQ(Val(stats.peakBytes), 210u);
  EXPECT_EQ(Val(stats.peakBlocks), 2u);
  EXPECT_EQ(Val(stats.bytesAllocated), 360u);
  EXPECT_EQ(Val(stats.allocations), 4u);
  EXPECT_EQ(Val(stats.bytesFreed), 150u);
  EXPECT_EQ(Val(stats.frees), 2u);

  // Counters are 64-bit through and through.
  C::RecordAllocation(0x100000000ull);
  C::Read(stats);
  EXPECT_EQ(Val(stats.peakBytes), 0x100000000ull + 210u);
  EXPECT_EQ(Val(stats.peakBlocks), 3u);
}

}  // namespace
}  // namespace Vexa
