/*
 * Keeps the context's blocks too large for the pools on a doubly linked list, each behind a
 * header, so that FreeLarge unlinks one in constant time and the destructor frees any left.
 */
#include "binding/property_context.h"

#include <new>

namespace Vexa {

PropertyContext::~PropertyContext() {
  while (large_ != nullptr) {
    LargeBlock* next = large_->next;
    ::operator delete(large_);
    large_ = next;
  }
}

void* PropertyContext::AllocateLarge(std::size_t bytes) {
  // Stops kLargeHeader + bytes from wrapping past SIZE_MAX into a too-small allocation.
  if (bytes > SIZE_MAX - kLargeHeader) {
    throw std::bad_alloc();
  }
  auto* block = static_cast<LargeBlock*>(::operator new(kLargeHeader + bytes));
  block->previous = nullptr;
  block->next = large_;
  if (large_ != nullptr) {
    large_->previous = block;
  }
  large_ = block;
  return reinterpret_cast<unsigned char*>(block) + kLargeHeader;
}

void PropertyContext::FreeLarge(void* memory) noexcept {
  if (memory == nullptr) {
    return;
  }
  // Steps back over the header that AllocateLarge put before the returned memory.
  auto* block = reinterpret_cast<LargeBlock*>(static_cast<unsigned char*>(memory) - kLargeHeader);
  if (block->previous != nullptr) {
    block->previous->next = block->next;
  } else {
    large_ = block->next;
  }
  if (block->next != nullptr) {
    block->next->previous = block->previous;
  }
  ::operator delete(block);
}

}  // namespace Vexa
