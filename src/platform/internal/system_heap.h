// The system heap under the heap blocks of platform.h, one definition per
// system; heap_blocks.cpp adds the accounting.
#pragma once

#include <cstddef>

namespace Vexa::Platform::Internal {

void* SystemHeapAllocate(std::size_t bytes) noexcept;
void* SystemHeapResize(void* block, std::size_t bytes) noexcept;
void SystemHeapFree(void* block) noexcept;

}  // namespace Vexa::Platform::Internal
