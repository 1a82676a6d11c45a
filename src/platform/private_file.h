// Files only their owner may read, written in whole buffers: what a session
// recording goes into, as it may hold what a user typed.
//
//   FileHandle file = CreateOwnerOnlyFile(path);   // kNoFile when it cannot be made
//   WriteFile(file, text.data(), text.size());
//   CloseFile(file);
//
// POSIX creates the file with mode 0600 (and sets it again on a file that was
// there before, which is then emptied). Windows creates it with the default
// security of its folder, which on a user's profile already keeps other users
// out; the file is not shared with other writers while open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa::Platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Creates or empties the file at `path` (UTF-8). kNoFile on failure.
FileHandle CreateOwnerOnlyFile(const char* path) noexcept;
// Writes all `size` bytes; false when the system refused any of them.
bool WriteFile(FileHandle file, const void* data, std::size_t size) noexcept;
void CloseFile(FileHandle file) noexcept;

}  // namespace Vexa::Platform
