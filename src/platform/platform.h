// The operating system, as little of it as the plug-in needs.
//
// This is the only module that knows which system it runs on: Win32 on
// Windows builds, POSIX elsewhere. Everything above it calls these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vexa::Platform {

// ---- Memory -----------------------------------------------------------------

// The value allocator's page pool takes its memory in regions of this size.
inline constexpr std::size_t kRegionSize = 64 * 1024;

// Reserves and commits one read/write region of kRegionSize bytes, aligned to
// kRegionSize. Returns nullptr when the system refuses.
[[nodiscard]] void* ReserveRegion() noexcept;

// Gives back a region obtained from ReserveRegion. Null is ignored.
void ReleaseRegion(void* region) noexcept;

// ---- Heap blocks that grow in place -----------------------------------------

// Blocks from the system heap (malloc, realloc and free; HeapAlloc,
// HeapReAlloc and HeapFree on Windows), for arrays that grow: a block resized
// here keeps its place when the heap has room behind it, and is copied
// otherwise. Sizes are given back on resize and free so that the blocks can
// be counted without a header of their own.
//
// These blocks bypass the global operator new. A program that counts its
// allocations there installs a HeapAccounting to hear of these too: a block
// allocated is one allocation, a block freed one free, and a resize one free
// of the old size followed by one allocation of the new size.
struct HeapAccounting {
  void (*allocated)(std::uint64_t bytes) noexcept;
  void (*freed)(std::uint64_t bytes) noexcept;
};

// Installs `accounting` (which must outlive every heap block) for the whole
// process; nullptr stops counting. Install it before the first block is
// given out, or that block's free is counted without its allocation.
void SetHeapAccounting(const HeapAccounting* accounting) noexcept;

// A block of `bytes` (at least 1), aligned for any scalar of the target
// (8 bytes on 32-bit Windows). Returns nullptr when the system refuses.
[[nodiscard]] void* AllocateHeapBlock(std::size_t bytes) noexcept;

// Resizes a block of `oldBytes` to `newBytes` (at least 1), keeping the first
// min(oldBytes, newBytes) bytes. Returns the block's new address, or nullptr
// when the system refuses; the block is then untouched and still owned by
// the caller.
[[nodiscard]] void* ResizeHeapBlock(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;

// Gives back a block of `bytes`. Null is ignored.
void FreeHeapBlock(void* block, std::size_t bytes) noexcept;

// Hands the C runtime's free heap memory back to the system. Some runtimes
// keep what was freed for reuse (glibc, in an arena per thread), so a
// long-running process that once handled a large input stays that large; it
// calls this after such an input. Costs a walk over the heap.
void TrimHeap() noexcept;

// ---- Locking ----------------------------------------------------------------

// A recursive lock (a Win32 critical section). Meets BasicLockable, so it works
// with std::lock_guard and std::unique_lock.
class CriticalSection {
 public:
  CriticalSection() noexcept;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void lock() noexcept;
  void unlock() noexcept;

 private:
  // Large enough for a CRITICAL_SECTION or a pthread_mutex_t on every target.
  alignas(8) unsigned char storage_[64];
};

// ---- Time and threads -------------------------------------------------------

struct LocalTime {
  std::int32_t year, month, day, hour, minute, second, millisecond;
};

// The local wall-clock time with milliseconds.
LocalTime GetLocalTime() noexcept;

// A monotonic high-resolution counter and its ticks per second.
std::int64_t HighResolutionCounter() noexcept;
std::int64_t HighResolutionFrequency() noexcept;

// The calling thread's id, as the system numbers threads.
std::uint32_t CurrentThreadId() noexcept;

// The full file name of the running executable ("" when unknown).
std::string ExecutableFileName();

// ---- Debugger output --------------------------------------------------------

// Writes text to an attached debugger (OutputDebugStringA); elsewhere nothing,
// unless a test installed a sink.
void DebuggerOutput(const char* text) noexcept;

// What a test may put in place of the debugger (platform/testing/stand_ins.h).
using DebuggerSink = void (*)(const char* text);

}  // namespace Vexa::Platform
