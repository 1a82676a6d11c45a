/*
 * Implements the large-block side of PropertyContext and its resize path. A request above the
 * pools' largest block comes from the platform heap with a LargeBlock header in front, and the
 * caller gets the address just past that header. The headers form a doubly linked list headed by
 * large_, so the destructor can free whatever is still held. Resize sends a block that stays large
 * to the heap's own resize. Any other size change is done by allocating, copying and freeing.
 */
#include "vexa/binding/value/property_context.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "vexa/platform/platform.h"

namespace Vexa {
namespace {

// Byte view of a block, used to step across the header in either direction.
unsigned char* Bytes(void* block) noexcept { return static_cast<unsigned char*>(block); }

}  // namespace

PropertyContext::~PropertyContext() {
  // next is read before the free, because the header holding it goes with the block.
  while (large_ != nullptr) {
    LargeBlock* next = large_->next;
    Platform::FreeHeapBlock(large_, kLargeHeader + large_->bytes);
    large_ = next;
  }
}

void* PropertyContext::Resize(void* block, std::size_t oldBytes, std::size_t newBytes) {
  if (block == nullptr) {
    return Allocate(newBytes);
  }
  // Only a block that is large before and after can be resized by the heap; a pool slot and a heap
  // block cannot become each other.
  if (oldBytes > SmallBlockPools::kLargestBlock && newBytes > SmallBlockPools::kLargestBlock) {
    return ResizeLarge(block, newBytes);
  }
  // The new block is taken first, so if Allocate throws, the old block is still intact and owned
  // by the caller.
  void* moved = Allocate(newBytes);
  std::memcpy(moved, block, std::min(oldBytes, newBytes));
  Free(block, oldBytes);
  return moved;
}

void PropertyContext::Link(LargeBlock* block) noexcept {
  block->previous = nullptr;
  // Pushes the block at the front of the list, so linking takes constant time.
  block->next = large_;
  if (large_ != nullptr) {
    large_->previous = block;
  }
  large_ = block;
}

void PropertyContext::Unlink(LargeBlock* block) noexcept {
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    // A block with no previous is the head, so the head moves on to its successor.
    large_ = block->next;
  }
  if (block->next != nullptr) {
    block->next->previous = block->previous;
  }
}

void* PropertyContext::AllocateLarge(std::size_t bytes) {
  // kLargeHeader + bytes would wrap around, so such a request is refused outright.
  if (bytes > SIZE_MAX - kLargeHeader) {
    throw std::bad_alloc();
  }
  auto* block = static_cast<LargeBlock*>(Platform::AllocateHeapBlock(kLargeHeader + bytes));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  // The stored size lets Free, ResizeLarge and the destructor give the heap the full block size,
  // header included.
  block->bytes = bytes;
  Link(block);
  return Bytes(block) + kLargeHeader;
}

void* PropertyContext::ResizeLarge(void* memory, std::size_t bytes) {
  if (bytes > SIZE_MAX - kLargeHeader) {
    throw std::bad_alloc();
  }
  auto* block = reinterpret_cast<LargeBlock*>(Bytes(memory) - kLargeHeader);
  // The heap may move the block; its neighbours on the list are pointed at
  // its new place afterwards. On failure the block stays where it was, still
  // linked.
  void* resized = Platform::ResizeHeapBlock(block, kLargeHeader + block->bytes, kLargeHeader + bytes);
  if (resized == nullptr) {
    throw std::bad_alloc();
  }
  // The header travels with the block, so previous and next are still valid and only the
  // neighbours' pointers back need updating.
  block = static_cast<LargeBlock*>(resized);
  block->bytes = bytes;
  if (block->previous != nullptr) {
    block->previous->next = block;
  } else {
    large_ = block;
  }
  if (block->next != nullptr) {
    block->next->previous = block;
  }
  return Bytes(block) + kLargeHeader;
}

void PropertyContext::FreeLarge(void* memory) noexcept {
  // A null block holds nothing and is ignored.
  if (memory == nullptr) {
    return;
  }
  auto* block = reinterpret_cast<LargeBlock*>(Bytes(memory) - kLargeHeader);
  Unlink(block);
  Platform::FreeHeapBlock(block, kLargeHeader + block->bytes);
}

}  // namespace Vexa
