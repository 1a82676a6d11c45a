// The process-wide pool of 4096-byte pages behind every tree's small-block
// pools.
//
// Pages are cut from 64 KiB regions that the platform layer reserves; a region
// goes back to the system as soon as all 16 of its pages are back in the pool.
// One lock guards the pool; trees themselves are never locked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa::PagePool {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr std::size_t kPagesPerRegion = 16;

// A page aligned to kPageSize, or null when the system has no memory.
[[nodiscard]] void* AcquirePage() noexcept;

// Gives back a page from AcquirePage.
void ReleasePage(void* page) noexcept;

struct Statistics {
  std::size_t regions = 0;     // regions held from the system
  std::size_t freePages = 0;   // pages in the pool, ready to be handed out
  std::size_t pagesInUse = 0;  // pages handed out and not yet given back
};

Statistics GetStatistics() noexcept;

}  // namespace Vexa::PagePool
