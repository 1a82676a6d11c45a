#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vexa/binding/value/page_pool.h"
#include "vexa/binding/value/property.h"
#include "vexa/binding/value/property_context.h"
#include "vexa/binding/value/small_block_pool.h"

namespace Vexa {
namespace {

// Regions that hold pages in use or free pages beside them: every region but
// those the pool keeps empty for the next tree.
std::size_t RegionsInUse(const PagePool::Statistics& statistics) {
  return statistics.regions - statistics.emptyRegions;
}

// Slots in a block of `blockSize` bytes past the 16-byte header.
std::size_t UsableSlots(std::size_t blockSize, std::size_t slotSize) {
  return blockSize / slotSize - (16 + slotSize - 1) / slotSize;
}

TEST(SmallBlockPools, EveryClassHandsOutDistinctAlignedSlots) {
  SmallBlockPools pools;
  for (std::size_t bytes = 1; bytes <= SmallBlockPools::kLargestBlock; ++bytes) {
    SCOPED_TRACE(bytes);
    std::vector<void*> slots;
    for (int i = 0; i < 200; ++i) {
      void* slot = pools.Allocate(bytes);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 4, 0u);
      if (bytes % 8 == 0) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 8, 0u);
      }
      std::memset(slot, 0xAB, bytes);
      slots.push_back(slot);
    }
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
    for (void* slot : slots) {
      pools.Free(slot, bytes);
    }
    EXPECT_EQ(pools.PagesHeld(), 0u);
  }
}

TEST(SmallBlockPools, FillsTheFirstBlockThenPagesSlotBySlot) {
  const std::vector<std::size_t> sizes = {4, 12, 24, 36, 48, 64, 72};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    SmallBlockPools pools;
    const std::size_t first = UsableSlots(SmallBlockPools::kFirstBlockSize, size);
    const std::size_t perPage = UsableSlots(PagePool::kPageSize, size);
    std::vector<void*> slots;
    for (std::size_t i = 0; i < first; ++i) {
      slots.push_back(pools.Allocate(size));
    }
    EXPECT_EQ(pools.PagesHeld(), 0u);
    for (std::size_t i = 0; i < perPage; ++i) {
      slots.push_back(pools.Allocate(size));
    }
    EXPECT_EQ(pools.PagesHeld(), 1u);
    slots.push_back(pools.Allocate(size));
    EXPECT_EQ(pools.PagesHeld(), 2u);

    // Freeing the last page's only slot returns that page at once.
    pools.Free(slots.back(), size);
    slots.pop_back();
    EXPECT_EQ(pools.PagesHeld(), 1u);
    // A freed slot is the next one handed out.
    void* again = slots[first + 3];
    pools.Free(again, size);
    EXPECT_EQ(pools.Allocate(size), again);
    for (void* slot : slots) {
      pools.Free(slot, size);
    }
    EXPECT_EQ(pools.PagesHeld(), 0u);
  }
}

TEST(SmallBlockPools, FreeingInAnyOrderReturnsEveryPage) {
  const PagePool::Statistics before = PagePool::GetStatistics();
  {
    SmallBlockPools pools;
    std::vector<void*> slots;
    for (int i = 0; i < 5000; ++i) {
      slots.push_back(pools.Allocate(40));
    }
    EXPECT_GT(pools.PagesHeld(), 40u);
    // Every other slot first: each page gets partly free, then empty.
    for (std::size_t i = 0; i < slots.size(); i += 2) {
      pools.Free(slots[i], 40);
    }
    for (std::size_t i = 1; i < slots.size(); i += 2) {
      pools.Free(slots[i], 40);
    }
    EXPECT_EQ(pools.PagesHeld(), 0u);
  }
  const PagePool::Statistics after = PagePool::GetStatistics();
  EXPECT_EQ(after.pagesInUse, before.pagesInUse);
  EXPECT_EQ(RegionsInUse(after), RegionsInUse(before));
  EXPECT_LE(after.emptyRegions, PagePool::kReserveRegions);
}

// A size no class serves (one computed from a count that wrapped, say) is
// refused, never looked up past the end of the class table.
TEST(SmallBlockPools, RefuseSizesOutsideTheirClasses) {
  SmallBlockPools pools;
  void* kept = pools.Allocate(16);
  for (const std::size_t bytes : {std::size_t{0}, SmallBlockPools::kLargestBlock + 1, SIZE_MAX / 2, SIZE_MAX}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(static_cast<void>(pools.Allocate(bytes)), std::bad_alloc);
    pools.Free(kept, bytes);  // not a size of ours: left alone
  }
  // The slot freed with wrong sizes is still held, and frees once, rightly.
  EXPECT_NE(pools.Allocate(16), kept);
  pools.Free(kept, 16);
  EXPECT_EQ(pools.Allocate(16), kept);
}

// Empty regions stay in a bounded reserve; those past it go back to the system
// as soon as their last page is back.
TEST(PagePool, EmptyRegionsBeyondTheReserveGoBack) {
  const PagePool::Statistics before = PagePool::GetStatistics();
  const std::size_t regionCount = PagePool::kReserveRegions + 3;
  std::vector<void*> pages;
  for (std::size_t i = 0; i < regionCount * PagePool::kPagesPerRegion; ++i) {
    void* page = PagePool::AcquirePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page) % PagePool::kPageSize, 0u);
    pages.push_back(page);
  }
  const PagePool::Statistics held = PagePool::GetStatistics();
  EXPECT_EQ(held.pagesInUse, before.pagesInUse + pages.size());
  EXPECT_GE(RegionsInUse(held), RegionsInUse(before) + regionCount - 1);
  EXPECT_EQ(held.emptyRegions, 0u);  // the reserve is used before new regions

  // Give back all pages but one of the first region: it stays in use.
  for (std::size_t i = 1; i < pages.size(); ++i) {
    PagePool::ReleasePage(pages[i]);
  }
  const PagePool::Statistics one = PagePool::GetStatistics();
  EXPECT_EQ(one.pagesInUse, before.pagesInUse + 1);
  EXPECT_LE(RegionsInUse(one), RegionsInUse(before) + 1);
  EXPECT_EQ(one.emptyRegions, PagePool::kReserveRegions);
  EXPECT_LE(one.regions, RegionsInUse(before) + 1 + PagePool::kReserveRegions);

  PagePool::ReleasePage(pages[0]);
  const PagePool::Statistics after = PagePool::GetStatistics();
  EXPECT_EQ(after.pagesInUse, before.pagesInUse);
  EXPECT_EQ(RegionsInUse(after), RegionsInUse(before));
  EXPECT_EQ(after.emptyRegions, PagePool::kReserveRegions);
  EXPECT_EQ(after.freePages - after.emptyRegions * PagePool::kPagesPerRegion,
            before.freePages - before.emptyRegions * PagePool::kPagesPerRegion);

  // Giving a page back twice, or one the pool never handed out, changes nothing.
  PagePool::ReleasePage(pages[0]);
  alignas(PagePool::kPageSize) static unsigned char foreign[PagePool::kPageSize];
  PagePool::ReleasePage(foreign);
  const PagePool::Statistics again = PagePool::GetStatistics();
  EXPECT_EQ(again.pagesInUse, after.pagesInUse);
  EXPECT_EQ(again.regions, after.regions);
  EXPECT_EQ(again.freePages, after.freePages);
}

// A tree built and destroyed over and over reuses the regions of the first
// build: none is mapped after it, and none is given back and mapped again.
TEST(PagePool, TreesBuiltOneAfterAnotherReuseTheirRegions) {
  const auto build = [] {
    BindingProperty root;
    for (int i = 0; i < 2000; ++i) {
      BindingProperty& item = root.GetElement(i);
      item.GetField("id").SetSigned(i);
      item.GetField("name").SetString("name " + std::to_string(i));
    }
    return PagePool::GetStatistics();
  };
  const PagePool::Statistics firstPeak = build();
  EXPECT_GT(RegionsInUse(firstPeak), 1u);
  ASSERT_LE(firstPeak.regions, PagePool::kReserveRegions);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Every region of the destroyed tree is kept...
    const PagePool::Statistics after = PagePool::GetStatistics();
    EXPECT_EQ(after.regions, firstPeak.regions);
    // ...and is all the next build needs.
    const PagePool::Statistics peak = build();
    EXPECT_EQ(peak.regions, firstPeak.regions);
    EXPECT_EQ(peak.pagesInUse, firstPeak.pagesInUse);
  }
}

// The reserve a large tree leaves behind stays resident only while regions
// keep being needed: ReturnReserve gives it back at once, and after a quiet
// spell the next region that empties or is needed gives it back too.
TEST(PagePool, TheReserveGoesBackWhenAskedOrAfterAQuietSpell) {
  const auto buildAndDestroy = [](int items) {
    BindingProperty root;
    for (int i = 0; i < items; ++i) {
      root.GetElement(i).GetField("name").SetString("name " + std::to_string(i));
    }
  };
  PagePool::ReturnReserve();
  const std::size_t inUse = RegionsInUse(PagePool::GetStatistics());
  EXPECT_EQ(PagePool::GetStatistics().emptyRegions, 0u);

  buildAndDestroy(20000);
  const PagePool::Statistics kept = PagePool::GetStatistics();
  EXPECT_GT(kept.emptyRegions, 4u);  // a burst keeps its regions for the next
  EXPECT_EQ(RegionsInUse(kept), inUse);
  PagePool::ReturnReserve();
  const PagePool::Statistics returned = PagePool::GetStatistics();
  EXPECT_EQ(returned.emptyRegions, 0u);
  EXPECT_EQ(returned.regions, inUse);

  // Quiet for longer than the idle period: the small tree built after it
  // finds the burst's reserve gone and keeps no more than its own.
  PagePool::SetIdlePeriod(50'000'000);
  buildAndDestroy(20000);
  const PagePool::Statistics burst = PagePool::GetStatistics();
  EXPECT_GT(burst.emptyRegions, 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  buildAndDestroy(1000);
  const PagePool::Statistics quiet = PagePool::GetStatistics();
  EXPECT_LE(quiet.emptyRegions, 3u);
  EXPECT_LT(quiet.emptyRegions, burst.emptyRegions);
  EXPECT_LE(quiet.regions, inUse + 3);
  PagePool::SetIdlePeriod(PagePool::kIdlePeriod);
}

TEST(PagePool, TreesGiveTheirPagesBackWhenClearedOrDestroyed) {
  const PagePool::Statistics before = PagePool::GetStatistics();
  {
    BindingProperty root;
    for (int i = 0; i < 3000; ++i) {
      BindingProperty& item = root.GetElement(i);
      item.GetField("id").SetSigned(i);
      item.GetField("name").SetString("n" + std::to_string(i));
    }
    EXPECT_GT(PagePool::GetStatistics().pagesInUse, before.pagesInUse + 10);
    root.Clear();
    EXPECT_EQ(root.Context()->Pools().PagesHeld(), 0u);
    EXPECT_EQ(PagePool::GetStatistics().pagesInUse, before.pagesInUse);

    for (int i = 0; i < 200; ++i) {
      root.GetElement(i).GetField("again").SetSigned(i);
    }
    EXPECT_GT(PagePool::GetStatistics().pagesInUse, before.pagesInUse);
  }
  const PagePool::Statistics after = PagePool::GetStatistics();
  EXPECT_EQ(after.pagesInUse, before.pagesInUse);
  EXPECT_EQ(RegionsInUse(after), RegionsInUse(before));
}

// A root goes with its context, walking its values only when blobs hold bytes
// of their own. Whichever way, nothing may stay behind: the sanitizer build
// reports any block these trees leak or free twice.
TEST(PagePool, DestroyedTreesLeaveNothingBehind) {
  const PagePool::Statistics before = PagePool::GetStatistics();
  const std::vector<std::uint8_t> bytes(100, 7);
  for (const bool withBlobs : {false, true}) {
    BindingProperty root;
    BindingProperty& big = root.GetField("big");
    for (std::uint32_t i = 0; i < 5000; ++i) {
      big.GetElement(i).SetUnsigned(i);  // an element array far past the pools' largest slot
    }
    BindingProperty& nested = root.GetField("nested").GetElement(3).GetField("deeper");
    nested.GetElement(40).SetString("a text longer than any small-string buffer");
    if (withBlobs) {
      nested.GetElement(2).SetBlob(bytes);
      root.GetField("blob").SetBlob(std::vector<std::uint8_t>(bytes));
    }
    root.GetField("gone").GetElement(100).SetSigned(1);
    root.GetField("gone").Clear();  // a large array freed while the tree lives
    const BindingProperty copy(root);
    EXPECT_EQ(copy.FindField("big").Size(), 5000u);
    EXPECT_EQ(copy.FindField("blob").GetBlob().size(), withBlobs ? bytes.size() : 0u);
  }
  EXPECT_EQ(PagePool::GetStatistics().pagesInUse, before.pagesInUse);
}

}  // namespace
}  // namespace Vexa
