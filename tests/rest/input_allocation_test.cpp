// Numbers in a request cost nothing to send: an index in a query, the count of
// a collection the host hands in. What they make the plug-in allocate must be
// bounded by what really arrives. This program counts every heap byte (it
// replaces the global operator new) and refuses allocations past a ceiling, so
// a regression fails here instead of exhausting the machine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/value/page_pool.h"
#include "tests/rest/test_registry.h"

namespace {

constexpr std::size_t kCeiling = std::size_t{256} << 20;
constexpr std::size_t kHeader = 16;

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* Allocate(std::size_t size) {
  if (size > kCeiling || liveBytes + size > kCeiling) {
    throw std::bad_alloc();
  }
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = size;
  liveBytes += size;
  if (liveBytes > peakBytes) {
    peakBytes = liveBytes;
  }
  return static_cast<char*>(block) + kHeader;
}

void Deallocate(void* pointer) noexcept {
  if (pointer != nullptr) {
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes -= *static_cast<std::size_t*>(block);
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Deallocate(pointer); }
void operator delete[](void* pointer) noexcept { Deallocate(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Deallocate(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Deallocate(pointer); }

namespace Vexa {
namespace {

// The most memory `work` held at once: heap blocks and the value pools' pages.
template <typename Work>
std::size_t PeakDuring(Work&& work) {
  const std::size_t pagesBefore = PagePool::GetStatistics().pagesInUse;
  const std::size_t liveBefore = liveBytes;
  peakBytes = liveBytes;
  std::size_t pages = 0;
  work(pages);
  return peakBytes - liveBefore + (pages - pagesBefore) * PagePool::kPageSize;
}

constexpr std::size_t kSmall = std::size_t{1} << 20;

TEST(InputAllocation, FarIndexesInAQueryAreRefusedBeforeAnythingGrows) {
  RestTesting::TestApi api;
  for (const char* index : {"65536", "50000000", "268435456", "2000000000", "2147483647"}) {
    SCOPED_TRACE(index);
    RestTesting::Request request;
    request.path = "/search/m?list." + std::string(index) + "=a&obj.name=n&text=t";
    RestTesting::Answer answer;
    const std::size_t peak = PeakDuring([&](std::size_t& pages) {
      answer = api.Call("GetSearchByMode", request);
      pages = PagePool::GetStatistics().pagesInUse;
    });
    EXPECT_EQ(answer.error, "Index " + std::string(index) + " is out of range");
    EXPECT_LE(peak, kSmall);
  }
}

TEST(InputAllocation, AHostCountLargerThanItsArrayReservesLittle) {
  HostValue items[2];
  std::memset(items, 0, sizeof items);
  items[0].kind = static_cast<std::uint32_t>(HostValueKind::Bool);
  items[1].kind = 99;  // ends the conversion where the real values end
  for (const std::uint32_t count : {0x00100000u, 0x10000001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    HostValue list;
    std::memset(&list, 0, sizeof list);
    list.kind = static_cast<std::uint32_t>(HostValueKind::Collection);
    list.span = {items, count};
    std::string message;
    const std::size_t peak = PeakDuring([&](std::size_t& pages) {
      const BindingResult result = FromHostValue(list, "list");
      pages = PagePool::GetStatistics().pagesInUse;
      message = result.ErrorMessage();
    });
    EXPECT_EQ(message,
              "Couldn't assign value to 'list' of type object because the input is of an incompatible type ''.");
    EXPECT_LE(peak, kSmall);
  }
}

}  // namespace
}  // namespace Vexa
