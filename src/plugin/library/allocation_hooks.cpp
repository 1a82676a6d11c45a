// The plug-in's allocation hooks: replacements of the global allocation
// functions that count every block into the allocation counters.
//
// They are compiled into the plug-in's shared library only. The library links
// its C++ runtime statically and exports nothing but the entry point, so these
// definitions bind every allocation made by the library's own code (including
// its copy of the standard library) and none of the host's.
//
// Each block carries a small header in front of it with the size asked for and
// the start of the underlying allocation, so a free knows what it releases
// whichever delete form reaches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vexa/platform/platform.h"
#include "vexa/plugin/memory_stats.h"

namespace {

struct BlockHeader {
  void* base;
  std::size_t size;
};

// Keeps the default alignment of the global operator new for plain blocks.
constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);
constexpr std::size_t kHeaderSpace =
    (sizeof(BlockHeader) + kDefaultAlignment - 1) / kDefaultAlignment * kDefaultAlignment;

// Returns a block of size bytes aligned to alignment (a power of two, at least
// kDefaultAlignment), or null when the system has no memory for it.
void* AllocateCounted(std::size_t size, std::size_t alignment) noexcept {
  const bool plain = alignment <= kDefaultAlignment;
  const std::size_t overhead = plain ? kHeaderSpace : sizeof(BlockHeader) + alignment - 1;
  if (size > SIZE_MAX - overhead) return nullptr;
  void* base = std::malloc(size + overhead);
  if (base == nullptr) return nullptr;
  std::uintptr_t user = reinterpret_cast<std::uintptr_t>(base) + kHeaderSpace;
  if (!plain) {
    user = (reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockHeader) + alignment - 1) &
           ~static_cast<std::uintptr_t>(alignment - 1);
  }
  const BlockHeader header{base, size};
  std::memcpy(reinterpret_cast<void*>(user - sizeof(BlockHeader)), &header, sizeof header);
  Vexa::AllocationCounters::RecordAllocation(size);
  return reinterpret_cast<void*>(user);
}

void FreeCounted(void* block) noexcept {
  if (block == nullptr) return;
  BlockHeader header;
  std::memcpy(&header, static_cast<unsigned char*>(block) - sizeof(BlockHeader), sizeof header);
  Vexa::AllocationCounters::RecordFree(header.size);
  std::free(header.base);
}

// The global operator new contract: retry through the new-handler, then throw.
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = AllocateCounted(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return AllocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

std::size_t AlignmentOf(std::align_val_t alignment) {
  const auto value = static_cast<std::size_t>(alignment);
  return value < kDefaultAlignment ? kDefaultAlignment : value;
}

// The value model's growing arrays come from the system heap, past these
// functions; the platform layer reports those blocks here. Installed before
// any other initialiser of the library runs, so that no block is freed
// uncounted.
constexpr Vexa::Platform::HeapAccounting kHeapAccounting{&Vexa::AllocationCounters::RecordAllocation,
                                                         &Vexa::AllocationCounters::RecordFree};

struct HeapAccountingInstaller {
  HeapAccountingInstaller() noexcept { Vexa::Platform::SetHeapAccounting(&kHeapAccounting); }
};
[[gnu::init_priority(101)]] HeapAccountingInstaller heapAccountingInstaller;

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kDefaultAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, kDefaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, AlignmentOf(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, AlignmentOf(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, AlignmentOf(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, AlignmentOf(alignment));
}

void operator delete(void* block) noexcept { FreeCounted(block); }
void operator delete[](void* block) noexcept { FreeCounted(block); }
void operator delete(void* block, std::size_t) noexcept { FreeCounted(block); }
void operator delete[](void* block, std::size_t) noexcept { FreeCounted(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { FreeCounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { FreeCounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { FreeCounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeCounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { FreeCounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { FreeCounted(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeCounted(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeCounted(block); }
