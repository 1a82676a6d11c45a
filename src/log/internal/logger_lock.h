// Shared state of the log layer's source files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/platform/platform.h"

namespace Vexa::Internal {

// The logger's critical section. It outlives the logger itself (and every
// static object), so that targets destroyed late, or created before the
// logger, can still take it.
Platform::CriticalSection& LoggerLock() noexcept;

// The executable's base name once a logger has read it, "<unknown>" before.
const char* ExecutableBaseName() noexcept;
// Reads the executable's name, once per process.
void ReadExecutableBaseName();
// The part of a module file name after the last separator.
const char* BaseNameOf(const char* fileName) noexcept;

// Longest CategoryNames text: 64 codes of three letters and 63 separators.
inline constexpr std::size_t kCategoryNamesSize = 64 * 4;
// Writes CategoryNames(mask) into out without allocating. Takes the category
// table's own lock, which is always the last one taken.
void CategoryNamesInto(std::uint64_t mask, char (&out)[kCategoryNamesSize]) noexcept;

// Seconds and milliseconds since the first use of the high-resolution clock,
// which this call counts as a use.
void ElapsedSinceFirstUse(std::int64_t& seconds, std::int32_t& milliseconds) noexcept;

}  // namespace Vexa::Internal
