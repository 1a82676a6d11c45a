// The small-block pools of one tree: fixed-size slots for the tree's records.
//
// 18 size classes of 4, 8, ..., 72 bytes, each created on first use. A class
// starts with a 144-byte block inside its own record and then takes 4096-byte
// pages from the process-wide page pool. Every block starts with a 16-byte
// header (the next block of the class that has free slots, the block size, the
// first free slot, the slots in use); slot k lies at k times the slot size, the
// slots that overlap the header are never used, and the free slots of a block
// form a chain of 16-bit slot numbers ending in 0. A page whose last slot is
// freed goes straight back to the page pool.
//
// Not thread-safe: a tree is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa {

class SmallBlockPools {
 public:
  static constexpr std::size_t kClassCount = 18;
  static constexpr std::size_t kGranularity = 4;
  static constexpr std::size_t kLargestBlock = kClassCount * kGranularity;  // 72
  static constexpr std::size_t kFirstBlockSize = 144;
  static constexpr std::size_t kHeaderSize = 16;

  SmallBlockPools() noexcept = default;
  // Returns every page to the page pool, whatever its slots still hold:
  // a tree being destroyed leaves its pool records to this.
  ~SmallBlockPools();
  SmallBlockPools(const SmallBlockPools&) = delete;
  SmallBlockPools& operator=(const SmallBlockPools&) = delete;

  // A slot for 1 to kLargestBlock bytes, aligned to 8 when `bytes` is a
  // multiple of 8. Throws std::bad_alloc when no page can be had, and for a
  // size outside the classes (0, or more than kLargestBlock).
  void* Allocate(std::size_t bytes);
  // Gives back a slot from Allocate with the same `bytes`. A size outside
  // the classes (which Allocate never served) is ignored.
  void Free(void* slot, std::size_t bytes) noexcept;

  // Pages this tree holds from the page pool (for tests and statistics).
  std::size_t PagesHeld() const noexcept { return pageCount_; }

 private:
  struct BlockHeader;
  struct SizeClass;

  static void FormatBlock(void* memory, std::uint32_t blockSize, std::uint32_t slotSize) noexcept;
  SizeClass& ClassFor(std::size_t index);
  void* AllocateSlow(SizeClass& sizeClass);
  void TrackPage(void* page);
  void UntrackPage(void* page) noexcept;

  SizeClass* classes_[kClassCount] = {};
  // Every page held, so that destruction needs no walk over the slots.
  void** pages_ = nullptr;
  std::size_t pageCount_ = 0;
  std::size_t pageCapacity_ = 0;
};

}  // namespace Vexa
