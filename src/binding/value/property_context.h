// PropertyContext: what one value tree shares — its string table and its
// small-block pools. Created by a tree's outermost value the first time it
// needs one and destroyed with it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "vexa/binding/value/property.h"
#include "vexa/binding/value/small_block_pool.h"
#include "vexa/binding/value/string_table.h"

namespace Vexa {

class PropertyContext {
 public:
  PropertyContext() noexcept : strings_(pools_) {}
  // Frees the large blocks still held; then the string table and the pools
  // go, with every entry, record and page of the tree.
  ~PropertyContext();
  PropertyContext(const PropertyContext&) = delete;
  PropertyContext& operator=(const PropertyContext&) = delete;

  StringTable& Strings() noexcept { return strings_; }
  const StringTable& Strings() const noexcept { return strings_; }
  SmallBlockPools& Pools() noexcept { return pools_; }
  const SmallBlockPools& Pools() const noexcept { return pools_; }

  // Blocks of any size: small ones from the pools, larger ones from the
  // system heap, kept on a list so that the context can free them when it
  // goes. Free with the same size.
  void* Allocate(std::size_t bytes) {
    return bytes <= SmallBlockPools::kLargestBlock ? pools_.Allocate(bytes) : AllocateLarge(bytes);
  }
  void Free(void* block, std::size_t bytes) noexcept {
    if (bytes <= SmallBlockPools::kLargestBlock) {
      pools_.Free(block, bytes);
    } else {
      FreeLarge(block);
    }
  }
  // A block of `oldBytes` (null: none) made one of `newBytes`, keeping the
  // first min(oldBytes, newBytes) bytes; returns its address, which may be
  // the same. A large block that stays large is resized by the heap, in place
  // when there is room behind it, so that a growing array is not copied at
  // every doubling. Throws std::bad_alloc, leaving the block as it was.
  void* Resize(void* block, std::size_t oldBytes, std::size_t newBytes);

  // A record of type T built in a pool slot.
  template <typename T, typename... Args>
  T* Create(Args&&... args) {
    static_assert(sizeof(T) <= SmallBlockPools::kLargestBlock);
    void* slot = pools_.Allocate(sizeof(T));
    try {
      return new (slot) T(std::forward<Args>(args)...);
    } catch (...) {
      pools_.Free(slot, sizeof(T));
      throw;
    }
  }
  template <typename T>
  void Destroy(T* record) noexcept {
    record->~T();
    pools_.Free(record, sizeof(T));
  }

  // Blob records hold their bytes on the heap, out of the context's sight,
  // so they are counted: a tree without blobs is destroyed with its context
  // alone, no walk over its values needed.
  template <typename... Args>
  Blob* CreateBlob(Args&&... args) {
    Blob* blob = Create<Blob>(std::forward<Args>(args)...);
    ++liveBlobs_;
    return blob;
  }
  // Destroys the blob's bytes; its slot is freed too unless `keepSlot` (when
  // the pools are about to go anyway).
  void DestroyBlob(Blob* blob, bool keepSlot = false) noexcept {
    blob->~Blob();
    --liveBlobs_;
    if (!keepSlot) {
      pools_.Free(blob, sizeof(Blob));
    }
  }
  bool HoldsBlobs() const noexcept { return liveBlobs_ != 0; }

 private:
  // In front of every large block; the size is what the heap is told when
  // the block is resized or freed.
  struct LargeBlock {
    LargeBlock* previous;
    LargeBlock* next;
    std::size_t bytes;
  };
  // Keeps the blocks' alignment that of the heap.
  static constexpr std::size_t kLargeHeader = (sizeof(LargeBlock) + 15) / 16 * 16;

  void* AllocateLarge(std::size_t bytes);
  void* ResizeLarge(void* block, std::size_t bytes);
  void FreeLarge(void* block) noexcept;
  void Link(LargeBlock* block) noexcept;
  void Unlink(LargeBlock* block) noexcept;

  // Declared first: the table frees its entries into the pools.
  SmallBlockPools pools_;
  StringTable strings_;
  LargeBlock* large_ = nullptr;
  std::size_t liveBlobs_ = 0;
};

}  // namespace Vexa
