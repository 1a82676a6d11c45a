// The allocator given to RapidJSON's reader stack, writer stacks and output
// buffer. RapidJSON's own allocator returns null when memory runs out and the
// library then writes through it; this one throws std::bad_alloc instead, as
// the rest of the value model does.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace Vexa::JsonDetail {

class JsonAllocator {
 public:
  static const bool kNeedFree = true;

  void* Malloc(std::size_t size) {
    if (size == 0) {
      return nullptr;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    return block;
  }

  void* Realloc(void* block, std::size_t /*oldSize*/, std::size_t newSize) {
    if (newSize == 0) {
      std::free(block);
      return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    return grown;
  }

  static void Free(void* block) noexcept { std::free(block); }
};

}  // namespace Vexa::JsonDetail
