// PropertyContext: what one value tree shares — its string table and its
// small-block pools. Created by a tree's outermost value the first time it
// needs one and destroyed with it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "binding/small_block_pool.h"
#include "binding/string_table.h"

namespace Vexa {

class PropertyContext {
 public:
  PropertyContext() noexcept : strings_(pools_) {}
  PropertyContext(const PropertyContext&) = delete;
  PropertyContext& operator=(const PropertyContext&) = delete;

  StringTable& Strings() noexcept { return strings_; }
  const StringTable& Strings() const noexcept { return strings_; }
  SmallBlockPools& Pools() noexcept { return pools_; }
  const SmallBlockPools& Pools() const noexcept { return pools_; }

  // Blocks of any size: small ones from the pools, larger ones from the
  // plug-in's allocator. Free with the same size.
  void* Allocate(std::size_t bytes) {
    return bytes <= SmallBlockPools::kLargestBlock ? pools_.Allocate(bytes) : ::operator new(bytes);
  }
  void Free(void* block, std::size_t bytes) noexcept {
    if (bytes <= SmallBlockPools::kLargestBlock) {
      pools_.Free(block, bytes);
    } else {
      ::operator delete(block);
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

 private:
  // Declared first: the table frees its entries into the pools.
  SmallBlockPools pools_;
  StringTable strings_;
};

}  // namespace Vexa
