// The plug-in's allocation counters, read by the host through GetMemoryStats.
//
// The allocation hooks of the plug-in's shared library report every block they
// hand out or take back; anything else linked into the library (or a test
// program) simply never reports, and the counters stay where they are.
#pragma once

#include <cstdint>

#include "vexa/abi/handshake.h"

namespace Vexa::AllocationCounters {

// One block of `bytes` handed out. Raises the peak when the bytes in use now
// exceed it, together with the number of blocks live at that moment.
void RecordAllocation(std::uint64_t bytes) noexcept;

// One block of `bytes` taken back.
void RecordFree(std::uint64_t bytes) noexcept;

// A block resized in place or moved: one free of the old size, then one
// allocation of the new size.
void RecordReallocation(std::uint64_t oldBytes, std::uint64_t newBytes) noexcept;

// Fills stats with the six counters and zeroes the two trailing words. The
// totals are exact when no other thread allocates meanwhile; while others
// do, each is a moment's figure of its own.
void Read(MemoryStats& stats) noexcept;

}  // namespace Vexa::AllocationCounters
