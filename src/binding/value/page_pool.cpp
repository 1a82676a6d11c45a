#include "vexa/binding/value/page_pool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "vexa/platform/platform.h"

namespace Vexa::PagePool {
namespace {

static_assert(Platform::kRegionSize == kPageSize * kPagesPerRegion);
static_assert(kPagesPerRegion <= 16, "a region's free pages are a 16-bit mask");

// The pool's books live beside the regions, never inside a page: a page is
// first touched by the tree that gets it, so a region costs the system only
// the pages that are used.
struct Region {
  unsigned char* base = nullptr;
  std::uint16_t freeMask = 0;  // bit i: page i is in the pool
  // Regions that have at least one free page and one in use, most recently
  // freed first; empty regions in the reserve are chained by `next` alone.
  Region* previous = nullptr;
  Region* next = nullptr;
};

constexpr std::uint16_t kAllFree = static_cast<std::uint16_t>((1u << kPagesPerRegion) - 1);

int LowestBit(std::uint16_t mask) noexcept {
  int bit = 0;
  while ((mask & (1u << bit)) == 0) {
    ++bit;
  }
  return bit;
}

int PopCount(std::uint16_t mask) noexcept {
  int count = 0;
  for (; mask != 0; mask = static_cast<std::uint16_t>(mask & (mask - 1))) {
    ++count;
  }
  return count;
}

class Pool {
 public:
  void* Acquire() noexcept {
    std::lock_guard lock(lock_);
    if (withFree_ == nullptr) {
      const std::int64_t now = Now();
      ReturnReserveIfIdle(now);
      if (!TakeEmptyRegion() && !AddRegion()) {
        return nullptr;
      }
      lastRegionNeeded_ = now;
    }
    Region* region = withFree_;
    const int page = LowestBit(region->freeMask);
    region->freeMask = static_cast<std::uint16_t>(region->freeMask & ~(1u << page));
    if (region->freeMask == 0) {
      Unlink(region);
    }
    --freePages_;
    ++pagesInUse_;
    return region->base + static_cast<std::size_t>(page) * kPageSize;
  }

  void Release(void* memory) noexcept {
    if (memory == nullptr) {
      return;
    }
    std::lock_guard lock(lock_);
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t base = address & ~static_cast<std::uintptr_t>(Platform::kRegionSize - 1);
    auto found = regions_.find(base);
    if (found == regions_.end()) {
      return;  // not one of ours: never hand it to anyone
    }
    Region& region = found->second;
    const auto bit = static_cast<std::uint16_t>(1u << ((address - base) / kPageSize));
    if ((region.freeMask & bit) != 0) {
      return;  // already free
    }
    --pagesInUse_;
    if (region.freeMask == 0) {
      Push(&region);
    }
    region.freeMask = static_cast<std::uint16_t>(region.freeMask | bit);
    ++freePages_;
    if (region.freeMask == kAllFree) {
      Unlink(&region);
      if (!ReturnReserveIfIdle(Now()) && emptyCount_ < kReserveRegions) {
        // Kept for the next tree: a tree alone in a process would otherwise
        // map and unmap a region on every build.
        region.next = empty_;
        empty_ = &region;
        ++emptyCount_;
        return;
      }
      // Every page is back and the reserve is full, or the pool is quiet:
      // the region goes back to the system.
      freePages_ -= kPagesPerRegion;
      Platform::ReleaseRegion(region.base);
      regions_.erase(found);
    }
  }

  void ReturnReserve() noexcept {
    std::lock_guard lock(lock_);
    ReturnEmptyRegions();
  }

  void SetIdlePeriod(std::int64_t nanoseconds) noexcept {
    std::lock_guard lock(lock_);
    idlePeriod_ = nanoseconds;
  }

  Statistics Snapshot() noexcept {
    std::lock_guard lock(lock_);
    Statistics statistics;
    statistics.regions = regions_.size();
    statistics.freePages = freePages_;
    statistics.pagesInUse = pagesInUse_;
    statistics.emptyRegions = emptyCount_;
    return statistics;
  }

 private:
  static std::int64_t Now() noexcept {
    const std::int64_t ticks = Platform::HighResolutionCounter();
    const std::int64_t frequency = Platform::HighResolutionFrequency();
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
  }

  // Whether no region was needed for idlePeriod_; if so, the reserve goes.
  bool ReturnReserveIfIdle(std::int64_t now) noexcept {
    if (now - lastRegionNeeded_ < idlePeriod_) {
      return false;
    }
    ReturnEmptyRegions();
    return true;
  }

  void ReturnEmptyRegions() noexcept {
    while (empty_ != nullptr) {
      Region* region = empty_;
      empty_ = region->next;
      --emptyCount_;
      freePages_ -= kPagesPerRegion;
      unsigned char* base = region->base;
      regions_.erase(reinterpret_cast<std::uintptr_t>(base));
      Platform::ReleaseRegion(base);
    }
  }

  // Empty regions are used only once no partly used region has a free page,
  // so that they stay empty as long as they can.
  bool TakeEmptyRegion() noexcept {
    if (empty_ == nullptr) {
      return false;
    }
    Region* region = empty_;
    empty_ = region->next;
    --emptyCount_;
    Push(region);
    return true;
  }

  bool AddRegion() noexcept {
    void* memory = Platform::ReserveRegion();
    if (memory == nullptr) {
      return false;
    }
    Region* region;
    try {
      region = &regions_[reinterpret_cast<std::uintptr_t>(memory)];
    } catch (...) {
      Platform::ReleaseRegion(memory);
      return false;
    }
    region->base = static_cast<unsigned char*>(memory);
    region->freeMask = kAllFree;
    freePages_ += PopCount(kAllFree);
    Push(region);
    return true;
  }

  void Push(Region* region) noexcept {
    region->previous = nullptr;
    region->next = withFree_;
    if (withFree_ != nullptr) {
      withFree_->previous = region;
    }
    withFree_ = region;
  }

  void Unlink(Region* region) noexcept {
    if (region->previous != nullptr) {
      region->previous->next = region->next;
    } else {
      withFree_ = region->next;
    }
    if (region->next != nullptr) {
      region->next->previous = region->previous;
    }
    region->previous = nullptr;
    region->next = nullptr;
  }

  Platform::CriticalSection lock_;
  Region* withFree_ = nullptr;
  // Regions with every page free, kept up to kReserveRegions (linked by next).
  Region* empty_ = nullptr;
  std::size_t emptyCount_ = 0;
  // When the pool last took a region from the reserve or the system.
  std::int64_t lastRegionNeeded_ = 0;
  std::int64_t idlePeriod_ = kIdlePeriod;
  std::size_t freePages_ = 0;
  std::size_t pagesInUse_ = 0;
  // Node-based, so Region records never move while they are linked.
  std::unordered_map<std::uintptr_t, Region> regions_;
};

// Built on first use and never destroyed: trees that static objects hold may
// give their pages back after every other static is gone.
Pool& ThePool() {
  alignas(Pool) static unsigned char storage[sizeof(Pool)];
  static Pool* pool = new (storage) Pool();
  return *pool;
}

}  // namespace

void* AcquirePage() noexcept { return ThePool().Acquire(); }

void ReleasePage(void* page) noexcept { ThePool().Release(page); }

Statistics GetStatistics() noexcept { return ThePool().Snapshot(); }

void ReturnReserve() noexcept { ThePool().ReturnReserve(); }

void SetIdlePeriod(std::int64_t nanoseconds) noexcept { ThePool().SetIdlePeriod(nanoseconds); }

}  // namespace Vexa::PagePool
