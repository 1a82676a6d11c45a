/*
 * Passes heap-block requests to the per-system heap and reports each one that succeeds to the
 * HeapAccounting installed for the whole process; storing with release and loading with acquire
 * lets any thread that sees the table's pointer also see its function pointers.
 */
#include <atomic>

#include "vexa/platform/internal/system_heap.h"
#include "vexa/platform/platform.h"

namespace Vexa::Platform {
namespace {

std::atomic<const HeapAccounting*> installedAccounting{nullptr};

}  // namespace

void SetHeapAccounting(const HeapAccounting* accounting) noexcept {
  installedAccounting.store(accounting, std::memory_order_release);
}

void* AllocateHeapBlock(std::size_t bytes) noexcept {
  void* block = Internal::SystemHeapAllocate(bytes);
  if (block != nullptr) {
    if (const HeapAccounting* accounting = installedAccounting.load(std::memory_order_acquire)) {
      accounting->allocated(bytes);
    }
  }
  return block;
}

void* ResizeHeapBlock(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept {
  void* resized = Internal::SystemHeapResize(block, newBytes);
  if (resized != nullptr) {
    if (const HeapAccounting* accounting = installedAccounting.load(std::memory_order_acquire)) {
      // A successful resize is reported as a free of the old size followed by an allocation of the
      // new one, and a refused resize reports nothing.
      accounting->freed(oldBytes);
      accounting->allocated(newBytes);
    }
  }
  return resized;
}

void FreeHeapBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) {
    return;
  }
  Internal::SystemHeapFree(block);
  if (const HeapAccounting* accounting = installedAccounting.load(std::memory_order_acquire)) {
    accounting->freed(bytes);
  }
}

}  // namespace Vexa::Platform
