/*
 * Implements platform.h's memory, locking, time, thread, executable-name and debugger-output
 * functions over Win32. Regions come straight from VirtualAlloc and heap blocks from the process
 * heap. CriticalSection builds a CRITICAL_SECTION inside its own storage bytes, which the
 * static_assert checks are large enough. DebuggerOutput sends text to a test's sink ahead of the
 * system debugger.
 */
#include <windows.h>

#include <new>

#include "vexa/platform/internal/system_heap.h"
#include "vexa/platform/internal/stand_ins.h"
#include "vexa/platform/platform.h"

namespace Vexa::Platform {

static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 8,
              "CriticalSection's storage is too small for CRITICAL_SECTION");

void* ReserveRegion() noexcept {
  // The allocation granularity of VirtualAlloc is 64 KiB, so a fresh
  // reservation is already aligned to kRegionSize.
  return VirtualAlloc(nullptr, kRegionSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseRegion(void* region) noexcept {
  // With MEM_RELEASE the size must be 0, and the whole reservation VirtualAlloc made is freed at
  // once.
  if (region != nullptr) VirtualFree(region, 0, MEM_RELEASE);
}

void* Internal::SystemHeapAllocate(std::size_t bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* Internal::SystemHeapResize(void* block, std::size_t bytes) noexcept {
  return HeapReAlloc(GetProcessHeap(), 0, block, bytes);
}

void Internal::SystemHeapFree(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }

void TrimHeap() noexcept { HeapCompact(GetProcessHeap(), 0); }

namespace {

// std::launder reaches the CRITICAL_SECTION that the constructor created in storage_ with
// placement new.
CRITICAL_SECTION* Section(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }

}  // namespace

CriticalSection::CriticalSection() noexcept { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(storage_)); }

void CriticalSection::lock() noexcept { EnterCriticalSection(Section(storage_)); }

void CriticalSection::unlock() noexcept { LeaveCriticalSection(Section(storage_)); }

LocalTime GetLocalTime() noexcept {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t HighResolutionCounter() noexcept {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

std::int64_t HighResolutionFrequency() noexcept {
  LARGE_INTEGER frequency{};
  // A failed query or a frequency that is not positive becomes 1, so callers that divide by it
  // never divide by zero.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 1;
  return frequency.QuadPart;
}

std::uint32_t CurrentThreadId() noexcept { return static_cast<std::uint32_t>(GetCurrentThreadId()); }

std::string ExecutableFileName() {
  std::string name(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A length of zero means the call failed, and the name is then given as empty.
    if (length == 0) return std::string();
    // A name that filled the buffer may have been cut: retry with more room.
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    // Starting at MAX_PATH (260) the buffer doubles each time, through 520, 1040 and so on, and an
    // empty name comes back if a try with 66560 characters still fills it.
    if (name.size() >= 65536) return std::string();
    name.resize(name.size() * 2);
  }
}

void DebuggerOutput(const char* text) noexcept {
  if (text == nullptr) return;
  // When a test's sink is installed, it receives the text instead of the debugger, not in addition
  // to it.
  if (DebuggerSink sink = Internal::debuggerSinkStandIn.load()) {
    sink(text);
    return;
  }
  OutputDebugStringA(text);
}

}  // namespace Vexa::Platform
