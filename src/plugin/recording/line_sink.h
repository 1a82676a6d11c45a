// Where a recording's lines go: a file only its owner may read, written
// through a buffer and bounded in size.
//
//   std::unique_ptr<LineSink> sink = LineSink::Open(path, 64 << 20);   // null: not opened
//   sink->Write(R"({"n":1})");   // a line feed is added
//
// A line is appended to the buffer under a lock; the buffer goes to the file
// when it is full and at Flush, so a host thread waits at most for one write
// of the buffer. Past the limit nothing more is written but one last line,
// {"stopped":"size limit","limit":N}; a write the system refuses stops the
// recording as well, without a line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vexa/platform/private_file.h"

namespace Vexa::Recording {

inline constexpr std::uint64_t kDefaultSizeLimit = std::uint64_t{64} << 20;

class LineSink {
 public:
  static std::unique_ptr<LineSink> Open(const char* path, std::uint64_t limit);
  ~LineSink();
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  void Write(std::string_view line);
  void Flush();
  // Past the limit or a refused write: nothing more is taken, so the lines
  // need not be made.
  bool stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }

 private:
  LineSink(Platform::FileHandle file, std::uint64_t limit);
  void FlushLocked();

  std::mutex mutex_;
  Platform::FileHandle file_;
  std::uint64_t limit_;
  std::uint64_t accepted_ = 0;  // bytes taken, buffered or written
  std::atomic<bool> stopped_{false};
  std::string buffer_;
};

}  // namespace Vexa::Recording
