// The process-wide pool of 4096-byte pages behind every tree's small-block
// pools.
//
// Pages are cut from 64 KiB regions that the platform layer reserves. When all
// 16 pages of a region are back in the pool, the region is kept in a reserve of
// at most kReserveRegions empty regions (8 MiB), so that trees built and
// destroyed one after another reuse the same memory instead of mapping and
// unmapping it (and faulting its pages in) every time; an empty region beyond
// the reserve goes back to the system at once. Pages are handed out from
// partly used regions first, so the reserve stays empty while they last.
// One lock guards the pool; trees themselves are never locked.
//
// The reserve serves bursts; a process that has gone quiet gives it back.
// Whenever the pool goes to the reserve or the system for a region, or a
// region becomes empty, it first returns every empty region if no region was
// needed for kIdlePeriod: so after one large document and a quiet spell, the
// next bit of work (any tree that frees a whole region or needs a new one)
// finds the reserve gone. Nothing is checked while pages come from partly used
// regions, the common case. ReturnReserve gives the reserve back at once (the
// plug-in calls it when a module is destroyed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa::PagePool {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr std::size_t kPagesPerRegion = 16;
// Empty regions kept for reuse: 8 MiB. Only regions that trees really used
// end up here, so a process of small trees keeps no more than they took. A
// parse of a few megabytes then reuses its memory instead of mapping,
// faulting in and unmapping it each time, which was a fifth of such a parse
// (2.2 MB of JSON coordinate pairs makes a tree of 5.7 MB on 32-bit targets,
// 7.1 MB on 64-bit ones); the system heap itself may keep several times this
// after large frees.
inline constexpr std::size_t kReserveRegions = 128;
// No region needed for this long returns the reserve (nanoseconds).
inline constexpr std::int64_t kIdlePeriod = 30'000'000'000;

// A page aligned to kPageSize, or null when the system has no memory.
[[nodiscard]] void* AcquirePage() noexcept;

// Gives back a page from AcquirePage.
void ReleasePage(void* page) noexcept;

struct Statistics {
  std::size_t regions = 0;       // regions held from the system
  std::size_t freePages = 0;     // pages in the pool, ready to be handed out
  std::size_t pagesInUse = 0;    // pages handed out and not yet given back
  std::size_t emptyRegions = 0;  // of `regions`, those kept empty in the reserve
};

Statistics GetStatistics() noexcept;

// Returns every empty region of the reserve to the system now.
void ReturnReserve() noexcept;

// For tests: the quiet spell after which the reserve goes back (kIdlePeriod
// until set).
void SetIdlePeriod(std::int64_t nanoseconds) noexcept;

}  // namespace Vexa::PagePool
