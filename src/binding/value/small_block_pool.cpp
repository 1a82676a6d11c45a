#include "vexa/binding/value/small_block_pool.h"

#include <cstring>
#include <new>

#include "vexa/binding/value/page_pool.h"
#include "vexa/util/checked_size.h"

namespace Vexa {

struct SmallBlockPools::BlockHeader {
  BlockHeader* nextWithFree;  // the class's next block that has a free slot
  std::uint32_t blockSize;
  std::uint16_t firstFree;  // 0: none
  std::uint16_t inUse;
};

struct SmallBlockPools::SizeClass {
  BlockHeader* withFree = nullptr;  // blocks that have a free slot
  std::uint32_t slotSize = 0;
  alignas(8) unsigned char firstBlock[kFirstBlockSize];  // 8: the strictest record alignment
};

namespace {

unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }

std::uint16_t ReadLink(const unsigned char* slot) {
  std::uint16_t link;
  std::memcpy(&link, slot, sizeof link);
  return link;
}

void WriteLink(unsigned char* slot, std::uint16_t link) { std::memcpy(slot, &link, sizeof link); }

// The class of a block of `bytes`; kClassCount or more for 0 and for sizes
// past the largest class, which no class serves.
constexpr std::size_t ClassIndex(std::size_t bytes) noexcept { return (bytes - 1) / SmallBlockPools::kGranularity; }

}  // namespace

// Lays out a fresh block: header, then every slot past the header chained in
// address order.
void SmallBlockPools::FormatBlock(void* memory, std::uint32_t blockSize, std::uint32_t slotSize) noexcept {
  static_assert(sizeof(BlockHeader) <= kHeaderSize);
  auto* header = static_cast<BlockHeader*>(memory);
  const std::uint32_t first = (kHeaderSize + slotSize - 1) / slotSize;
  const std::uint32_t count = blockSize / slotSize;
  header->nextWithFree = nullptr;
  header->blockSize = blockSize;
  header->inUse = 0;
  header->firstFree = first < count ? static_cast<std::uint16_t>(first) : 0;
  unsigned char* base = Bytes(memory);
  for (std::uint32_t k = first; k < count; ++k) {
    WriteLink(base + k * slotSize, static_cast<std::uint16_t>(k + 1 < count ? k + 1 : 0));
  }
}

SmallBlockPools::~SmallBlockPools() {
  for (std::size_t i = 0; i < pageCount_; ++i) {
    PagePool::ReleasePage(pages_[i]);
  }
  ::operator delete(pages_);
  for (SizeClass* sizeClass : classes_) {
    delete sizeClass;
  }
}

void SmallBlockPools::TrackPage(void* page) {
  if (pageCount_ == pageCapacity_) {
    const std::size_t capacity = pageCapacity_ == 0 ? 8 : pageCapacity_ * 2;
    auto** pages = static_cast<void**>(::operator new(ArrayBytes<void*>(capacity)));
    if (pageCount_ != 0) {
      std::memcpy(static_cast<void*>(pages), static_cast<const void*>(pages_), ArrayBytes<void*>(pageCount_));
    }
    ::operator delete(pages_);
    pages_ = pages;
    pageCapacity_ = capacity;
  }
  pages_[pageCount_++] = page;
}

void SmallBlockPools::UntrackPage(void* page) noexcept {
  // Recently taken pages are the likeliest to empty first.
  for (std::size_t i = pageCount_; i-- > 0;) {
    if (pages_[i] == page) {
      pages_[i] = pages_[--pageCount_];
      return;
    }
  }
}

SmallBlockPools::SizeClass& SmallBlockPools::ClassFor(std::size_t index) {
  SizeClass* sizeClass = classes_[index];
  if (sizeClass == nullptr) {
    sizeClass = new SizeClass;
    sizeClass->slotSize = static_cast<std::uint32_t>((index + 1) * kGranularity);
    FormatBlock(sizeClass->firstBlock, kFirstBlockSize, sizeClass->slotSize);
    auto* first = reinterpret_cast<BlockHeader*>(sizeClass->firstBlock);
    sizeClass->withFree = first->firstFree != 0 ? first : nullptr;
    classes_[index] = sizeClass;
  }
  return *sizeClass;
}

void* SmallBlockPools::Allocate(std::size_t bytes) {
  const std::size_t index = ClassIndex(bytes);
  if (index >= kClassCount) [[unlikely]] {
    // A size computed from a count that wrapped, or any other size the
    // classes were never meant for: no slot can hold it.
    throw std::bad_alloc();
  }
  SizeClass* sizeClass = classes_[index];
  if (sizeClass == nullptr || sizeClass->withFree == nullptr) [[unlikely]] {
    return AllocateSlow(ClassFor(index));
  }
  BlockHeader* block = sizeClass->withFree;
  unsigned char* slot = Bytes(block) + std::size_t{block->firstFree} * sizeClass->slotSize;
  block->firstFree = ReadLink(slot);
  ++block->inUse;
  if (block->firstFree == 0) {
    sizeClass->withFree = block->nextWithFree;
    block->nextWithFree = nullptr;
  }
  return slot;
}

void* SmallBlockPools::AllocateSlow(SizeClass& sizeClass) {
  if (sizeClass.withFree == nullptr) {
    void* page = PagePool::AcquirePage();
    if (page == nullptr) {
      throw std::bad_alloc();
    }
    try {
      TrackPage(page);
    } catch (...) {
      PagePool::ReleasePage(page);
      throw;
    }
    FormatBlock(page, static_cast<std::uint32_t>(PagePool::kPageSize), sizeClass.slotSize);
    sizeClass.withFree = static_cast<BlockHeader*>(page);
  }
  BlockHeader* block = sizeClass.withFree;
  unsigned char* slot = Bytes(block) + std::size_t{block->firstFree} * sizeClass.slotSize;
  block->firstFree = ReadLink(slot);
  ++block->inUse;
  if (block->firstFree == 0) {
    sizeClass.withFree = block->nextWithFree;
    block->nextWithFree = nullptr;
  }
  return slot;
}

void SmallBlockPools::Free(void* slot, std::size_t bytes) noexcept {
  const std::size_t index = ClassIndex(bytes);
  if (slot == nullptr || index >= kClassCount || classes_[index] == nullptr) [[unlikely]] {
    // Not a slot of ours: Allocate never hands out such a size.
    return;
  }
  SizeClass& sizeClass = *classes_[index];
  unsigned char* address = Bytes(slot);
  const bool inFirstBlock = address >= sizeClass.firstBlock && address < sizeClass.firstBlock + kFirstBlockSize;
  BlockHeader* block = inFirstBlock ? reinterpret_cast<BlockHeader*>(sizeClass.firstBlock)
                                    : reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(address) &
                                                                     ~std::uintptr_t{PagePool::kPageSize - 1});
  const auto k = static_cast<std::uint16_t>((address - Bytes(block)) / sizeClass.slotSize);
  const bool wasFull = block->firstFree == 0;
  WriteLink(address, block->firstFree);
  block->firstFree = k;
  --block->inUse;
  if (wasFull) {
    block->nextWithFree = sizeClass.withFree;
    sizeClass.withFree = block;
  }
  if (block->inUse == 0 && !inFirstBlock) {
    // An empty page leaves the class and goes back to the page pool.
    BlockHeader** link = &sizeClass.withFree;
    while (*link != block) {
      link = &(*link)->nextWithFree;
    }
    *link = block->nextWithFree;
    UntrackPage(block);
    PagePool::ReleasePage(block);
  }
}

}  // namespace Vexa
