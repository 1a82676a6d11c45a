// The allocator given to RapidJSON's reader stack, writer stacks and output
// buffer. RapidJSON's own allocator returns null when memory runs out and the
// library then writes through it; this one throws std::bad_alloc instead, as
// the rest of the value model does.
//
// Its blocks are the platform layer's heap blocks, so that the plug-in's
// memory statistics count them like the value model's growing arrays (a
// large document's reader stack or written text is no small part of what the
// plug-in holds). RapidJSON frees a block without its size, so each block
// carries its size in a header in front.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "vexa/platform/platform.h"

namespace Vexa::JsonDetail {

class JsonAllocator {
 public:
  static const bool kNeedFree = true;

  void* Malloc(std::size_t size) {
    if (size == 0) {
      return nullptr;
    }
    if (size > kLargest) {
      throw std::bad_alloc();
    }
    return Finish(Platform::AllocateHeapBlock(kHeader + size), size);
  }

  void* Realloc(void* block, std::size_t /*oldSize*/, std::size_t newSize) {
    if (block == nullptr) {
      return Malloc(newSize);
    }
    if (newSize == 0) {
      Free(block);
      return nullptr;
    }
    if (newSize > kLargest) {
      throw std::bad_alloc();
    }
    unsigned char* start = Start(block);
    return Finish(Platform::ResizeHeapBlock(start, kHeader + SizeOf(start), kHeader + newSize), newSize);
  }

  static void Free(void* block) noexcept {
    if (block != nullptr) {
      unsigned char* start = Start(block);
      Platform::FreeHeapBlock(start, kHeader + SizeOf(start));
    }
  }

 private:
  // Keeps the blocks aligned as the heap's own are.
  static constexpr std::size_t kHeader = alignof(std::max_align_t);
  static_assert(kHeader >= sizeof(std::size_t));
  static constexpr std::size_t kLargest = static_cast<std::size_t>(-1) - kHeader;

  static unsigned char* Start(void* block) noexcept { return static_cast<unsigned char*>(block) - kHeader; }

  static std::size_t SizeOf(const unsigned char* start) noexcept {
    std::size_t size;
    std::memcpy(&size, start, sizeof size);
    return size;
  }

  static void* Finish(void* start, std::size_t size) {
    if (start == nullptr) {
      throw std::bad_alloc();
    }
    std::memcpy(start, &size, sizeof size);
    return static_cast<unsigned char*>(start) + kHeader;
  }
};

}  // namespace Vexa::JsonDetail
