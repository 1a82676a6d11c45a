// PropertyContext: what one value tree shares — its string table and its
// small-block pools. Created by a tree's outermost value the first time it
// needs one and destroyed with it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "binding/property.h"
#include "binding/small_block_pool.h"
#include "binding/string_table.h"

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
  // plug-in's allocator, kept on a list so that the context can free them
  // when it goes. Free with the same size.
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
  struct LargeBlock {
    LargeBlock* previous;
    LargeBlock* next;
  };
  // Keeps the blocks' alignment that of the plug-in's allocator.
  static constexpr std::size_t kLargeHeader = (sizeof(LargeBlock) + 15) / 16 * 16;

  void* AllocateLarge(std::size_t bytes);
  void FreeLarge(void* block) noexcept;

  // Declared first: the table frees its entries into the pools.
  SmallBlockPools pools_;
  StringTable strings_;
  LargeBlock* large_ = nullptr;
  std::size_t liveBlobs_ = 0;
};

}  // namespace Vexa
