/*
 * Exercises the platform layer directly: region reservation and release, the recursive critical
 * section, local time and the high-resolution counter, thread ids, the executable's own name, and
 * the debugger output sink. Each test checks only what can be observed, such as fill patterns that
 * stay apart in distinct regions or an unguarded counter that reaches its exact total.
 */
#include "vexa/platform/platform.h"
#include "vexa/platform/testing/stand_ins.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Vexa::Platform {
namespace {

TEST(RegionTest, RegionsAreAlignedWritableAndDistinct) {
  std::vector<void*> regions;
  for (int i = 0; i < 4; ++i) {
    void* region = ReserveRegion();
    ASSERT_NE(region, nullptr);
    // kRegionSize also serves as the alignment: a region's address is a multiple of its size.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % kRegionSize, 0u);
    // Every byte is usable, and the memory starts out zeroed.
    auto* bytes = static_cast<unsigned char*>(region);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[kRegionSize - 1], 0);
    // Each region gets its own fill byte (0xA5, 0xA6, 0xA7, 0xA8 for i from 0 to 3), so regions
    // that overlapped would show a wrong byte in the second loop.
    std::memset(bytes, 0xA5 + i, kRegionSize);
    regions.push_back(region);
  }
  for (std::size_t i = 0; i < regions.size(); ++i) {
    auto* bytes = static_cast<unsigned char*>(regions[i]);
    EXPECT_EQ(bytes[0], static_cast<unsigned char>(0xA5 + i));
    EXPECT_EQ(bytes[kRegionSize - 1], static_cast<unsigned char>(0xA5 + i));
  }
  for (void* region : regions) ReleaseRegion(region);
  ReleaseRegion(nullptr);
}

TEST(RegionTest, ReleasedRegionsCanBeTakenAgain) {
  // A leak of the unaligned remainders would not show here, but a wrong
  // length given back to the system would make later reservations fail.
  for (int i = 0; i < 256; ++i) {
    void* region = ReserveRegion();
    ASSERT_NE(region, nullptr);
    // Writing into each region shows that it is usable before it is released.
    static_cast<char*>(region)[kRegionSize / 2] = 1;
    ReleaseRegion(region);
  }
}

TEST(CriticalSectionTest, IsRecursive) {
  CriticalSection section;
  section.lock();
  section.lock();
  section.unlock();
  section.unlock();
  // Fully released: another thread gets in.
  std::thread other([&] { std::lock_guard<CriticalSection> guard(section); });
  other.join();
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
  CriticalSection section;
  std::int64_t counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<CriticalSection> guard(section);
        // The inner guard takes the section a second time on the same thread, so a lock that was
        // not recursive would deadlock here; the plain counter reaches 80000 only if the section
        // keeps the threads apart.
        std::lock_guard<CriticalSection> again(section);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(TimeTest, LocalTimeFieldsAreInRange) {
  const LocalTime now = GetLocalTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_LE(now.year, 9999);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  // Sixty is allowed for a leap second.
  EXPECT_LE(now.second, 60);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(TimeTest, HighResolutionCounterMeasuresASleep) {
  const std::int64_t frequency = HighResolutionFrequency();
  ASSERT_GT(frequency, 0);
  const std::int64_t before = HighResolutionCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int64_t after = HighResolutionCounter();
  const double seconds = static_cast<double>(after - before) / static_cast<double>(frequency);
  // The lower bound leaves 5 ms of slack below the 30 ms sleep; the upper one only catches a wrong
  // frequency or unit.
  EXPECT_GE(seconds, 0.025);
  EXPECT_LT(seconds, 10.0);
}

TEST(ThreadTest, ThreadIdsAreStablePerThreadAndDifferAcrossThreads) {
  const std::uint32_t mine = CurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(CurrentThreadId(), mine);
  std::uint32_t others[2] = {0, 0};
  std::thread first([&] { others[0] = CurrentThreadId(); });
  std::thread second([&] { others[1] = CurrentThreadId(); });
  first.join();
  second.join();
  EXPECT_NE(others[0], mine);
  EXPECT_NE(others[1], mine);
  EXPECT_NE(others[0], others[1]);
}

TEST(ExecutableTest, NamesThisTestProgram) {
  const std::string name = ExecutableFileName();
  EXPECT_NE(name.find("vexa_platform_tests"), std::string::npos) << name;
}

// Global because the sink is a plain function pointer and cannot capture the test's vector.
std::vector<std::string>* seenByDebugger = nullptr;

void RecordDebuggerText(const char* text) { seenByDebugger->push_back(text); }

TEST(DebuggerOutputTest, GoesToTheInstalledSinkOnly) {
  std::vector<std::string> seen;
  seenByDebugger = &seen;
  SetDebuggerSinkForTesting(&RecordDebuggerText);
  DebuggerOutput("first line\n");
  // Null is dropped before it reaches the sink, while the empty string still reaches it, as the
  // expected list shows.
  DebuggerOutput(nullptr);
  DebuggerOutput("");
  SetDebuggerSinkForTesting(nullptr);
  // Output after the sink is removed must not reach the vector.
  DebuggerOutput("after the sink is gone\n");
  seenByDebugger = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"first line\n", ""}));
}

}  // namespace
}  // namespace Vexa::Platform
