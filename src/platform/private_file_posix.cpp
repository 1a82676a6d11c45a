/*
 * Creates or empties files with POSIX open and fchmod and writes whole buffers to them; the file
 * descriptor, widened to FileHandle, serves as the handle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vexa/platform/private_file.h"

namespace Vexa::Platform {

FileHandle CreateOwnerOnlyFile(const char* path) noexcept {
  if (path == nullptr || *path == '\0') return kNoFile;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return kNoFile;
  // The mode given to open applies to a new file only.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    close(fd);
    return kNoFile;
  }
  return fd;
}

bool WriteFile(FileHandle file, const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file), bytes, size);
    // A write interrupted by a signal before any byte went out is retried, and a short write
    // advances the pointer and loops for the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void CloseFile(FileHandle file) noexcept {
  if (file != kNoFile) close(static_cast<int>(file));
}

}  // namespace Vexa::Platform
