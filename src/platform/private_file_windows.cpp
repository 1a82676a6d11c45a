/*
 * Converts the UTF-8 path to UTF-16 for CreateFileW and writes whole buffers with WriteFile,
 * keeping the HANDLE's bits in FileHandle.
 */
#include <windows.h>

#include <string>

#include "vexa/platform/private_file.h"

namespace Vexa::Platform {
namespace {

std::wstring Wide(const char* text) {
  // The first call, which has no buffer, returns the length including the terminator; count - 1
  // later drops that terminator, and a count of 0 yields an empty string.
  const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (count <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), count);
  wide.resize(static_cast<std::size_t>(count - 1));
  return wide;
}

}  // namespace

FileHandle CreateOwnerOnlyFile(const char* path) noexcept {
  if (path == nullptr || *path == '\0') return kNoFile;
  // Wide may throw bad_alloc, and the catch turns that into kNoFile.
  try {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return kNoFile;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNoFile;
    return reinterpret_cast<FileHandle>(file);
  } catch (...) {
    return kNoFile;
  }
}

bool WriteFile(FileHandle file, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so a large buffer goes out in chunks of at most 1 GiB.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(file), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

void CloseFile(FileHandle file) noexcept {
  if (file != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace Vexa::Platform
