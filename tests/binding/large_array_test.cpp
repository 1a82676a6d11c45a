// Element arrays past the pools' largest class live on the system heap and
// grow there, in place when the heap has room.
#include <gtest/gtest.h>

#include <cstdint>

#include "vexa/binding/value/property.h"
#include "tests/support/heap_count.h"

namespace Vexa {
namespace {

using Testing::HeapCount;
using Testing::tally;

// Several arrays of one tree grown in turns, so that the heap moves some of
// them while others sit beside them on the context's list; one freed early.
// Every element keeps its value, every resize is one free of the old size and
// one allocation of the new one, and the tree gives back every byte.
TEST(LargeElementArrays, GrowOnTheHeapCountedAsFreeThenAllocation) {
  constexpr std::uint32_t kArrays = 5;  // the root's array past the pools too
  constexpr std::uint32_t kCount = 20000;
  HeapCount count;
  {
    BindingProperty root;
    for (std::uint32_t i = 0; i < kCount; ++i) {
      for (std::uint32_t a = 0; a < kArrays; ++a) {
        root.GetElement(a).AppendElement().SetUnsigned(std::uint64_t{a} << 32 | i);
      }
      if (i == kCount / 2) {
        root.GetElement(1).Clear();
      }
    }
    // The arrays (the cleared one begun anew) and the root's are live: every
    // resize so far was a free matched by an allocation.
    EXPECT_EQ(tally.allocations - tally.frees, kArrays + 1);
    EXPECT_GT(tally.frees, 0u);
    for (std::uint32_t a = 0; a < kArrays; ++a) {
      const BindingProperty& array = root.ElementAt(a);
      const std::uint32_t first = a == 1 ? kCount / 2 + 1 : 0;
      ASSERT_EQ(array.Size(), kCount - first) << a;
      for (std::uint32_t i = first; i < kCount; ++i) {
        ASSERT_EQ(array.ElementAt(i - first).GetUnsigned(0), std::uint64_t{a} << 32 | i) << a << " " << i;
      }
    }
  }
  EXPECT_EQ(tally.allocations, tally.frees);
  EXPECT_EQ(tally.bytesAllocated, tally.bytesFreed);
}

// Crossing between the pools and the heap, both ways a reserve or a copy can
// take, keeps the elements.
TEST(LargeElementArrays, MoveBetweenPoolsAndHeapKeepingTheirElements) {
  HeapCount count;
  {
    BindingProperty list;
    list.GetElement(1).SetString("small");
    list.Reserve(1000);  // from a pool slot to the heap
    EXPECT_EQ(tally.allocations, 1u);
    EXPECT_EQ(list.ElementAt(1).GetString(), "small");
    for (std::uint32_t i = 2; i < 3000; ++i) {
      list.GetElement(i).SetSigned(-static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(list.Size(), 3000u);
    EXPECT_EQ(list.ElementAt(2999).GetSigned(0), -2999);
    const BindingProperty copy(list);  // allocated once at its size
    EXPECT_EQ(copy.ElementAt(1).GetString(), "small");
    EXPECT_EQ(copy.ElementAt(2500).GetSigned(0), -2500);
  }
  EXPECT_EQ(tally.allocations, tally.frees);
  EXPECT_EQ(tally.bytesAllocated, tally.bytesFreed);
}

}  // namespace
}  // namespace Vexa
