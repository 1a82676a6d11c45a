#if __has_include(<malloc.h>)
#include <malloc.h>  // malloc_trim, where the C library is glibc
#endif
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "vexa/platform/internal/system_heap.h"
#include "vexa/platform/internal/stand_ins.h"
#include "vexa/platform/platform.h"

namespace Vexa::Platform {

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 8,
              "CriticalSection's storage is too small for pthread_mutex_t");

namespace {

// Where the next region will most likely fit, already aligned: the last region
// given back, else the slot just below the last one taken (the system fills
// the address space downwards). Most reservations then take one call instead
// of a map of twice the size and two trims.
std::atomic<std::uintptr_t> nextHint{0};

bool Aligned(const void* p) noexcept { return (reinterpret_cast<std::uintptr_t>(p) & (kRegionSize - 1)) == 0; }

void* Taken(void* region) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(region);
  nextHint.store(address > kRegionSize ? address - kRegionSize : 0, std::memory_order_relaxed);
  return region;
}

}  // namespace

void* ReserveRegion() noexcept {
  if (const std::uintptr_t hint = nextHint.load(std::memory_order_relaxed); hint != 0) {
    void* mapped =
        mmap(reinterpret_cast<void*>(hint), kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      if (Aligned(mapped)) return Taken(mapped);
      munmap(mapped, kRegionSize);
    }
  }
  // mmap only promises page alignment: map twice the size and unmap the
  // unaligned head and the tail.
  const std::size_t span = 2 * kRegionSize;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kRegionSize - 1) & ~static_cast<std::uintptr_t>(kRegionSize - 1);
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - kRegionSize;
  if (head != 0) munmap(mapped, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + kRegionSize), tail);
  return Taken(reinterpret_cast<void*>(aligned));
}

void ReleaseRegion(void* region) noexcept {
  if (region == nullptr) return;
  if (munmap(region, kRegionSize) == 0) {
    nextHint.store(reinterpret_cast<std::uintptr_t>(region), std::memory_order_relaxed);
  }
}

void* Internal::SystemHeapAllocate(std::size_t bytes) noexcept { return std::malloc(bytes); }

void* Internal::SystemHeapResize(void* block, std::size_t bytes) noexcept { return std::realloc(block, bytes); }

void Internal::SystemHeapFree(void* block) noexcept { std::free(block); }

void TrimHeap() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

namespace {

pthread_mutex_t* Mutex(unsigned char* storage) { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }

}  // namespace

CriticalSection::CriticalSection() noexcept {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(Mutex(storage_)); }

void CriticalSection::lock() noexcept { pthread_mutex_lock(Mutex(storage_)); }

void CriticalSection::unlock() noexcept { pthread_mutex_unlock(Mutex(storage_)); }

LocalTime GetLocalTime() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  // The calendar parts change only from one second to the next, and working
  // them out reads the zone's rules: each thread does it once a second.
  thread_local time_t convertedSecond = 0;
  thread_local bool converted = false;
  thread_local tm parts{};
  if (!converted || seconds != convertedSecond) {
    converted = false;
    if (localtime_r(&seconds, &parts) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0, 0};
    convertedSecond = seconds;
    converted = true;
  }
  return LocalTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<std::int32_t>(now.tv_nsec / 1000000)};
}

std::int64_t HighResolutionCounter() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t HighResolutionFrequency() noexcept { return 1000000000; }

std::uint32_t CurrentThreadId() noexcept {
#if defined(SYS_gettid)
  // Linux thread ids fit in 32 bits (pid_max is at most 2^22).
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
#else
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pthread_self()));
#endif
}

std::string ExecutableFileName() {
  std::string name(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return std::string();
    // readlink does not say whether it cut the name: retry until it fits.
    if (static_cast<std::size_t>(length) < name.size()) {
      name.resize(static_cast<std::size_t>(length));
      return name;
    }
    if (name.size() >= 65536) return std::string();
    name.resize(name.size() * 2);
  }
}

void DebuggerOutput(const char* text) noexcept {
  if (text == nullptr) return;
  // No debugger channel exists here; only a test's sink sees the text.
  if (DebuggerSink sink = Internal::debuggerSinkStandIn.load()) sink(text);
}

}  // namespace Vexa::Platform
