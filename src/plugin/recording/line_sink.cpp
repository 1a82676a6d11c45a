/*
 * Implements the bounded, buffered, owner-only line file: Open creates the file, Write appends
 * under the mutex and spills the buffer when it is full, and the destructor flushes before
 * closing.
 */
#include "vexa/plugin/recording/line_sink.h"

namespace Vexa::Recording {
namespace {

constexpr std::size_t kBufferSize = 32 * 1024;

std::string StopLine(std::uint64_t limit) {
  return "{\"stopped\":\"size limit\",\"limit\":" + std::to_string(limit) + "}\n";
}

}  // namespace

std::unique_ptr<LineSink> LineSink::Open(const char* path, std::uint64_t limit) {
  const Platform::FileHandle file = Platform::CreateOwnerOnlyFile(path);
  if (file == Platform::kNoFile) return nullptr;
  return std::unique_ptr<LineSink>(new LineSink(file, limit));
}

LineSink::LineSink(Platform::FileHandle file, std::uint64_t limit) : file_(file), limit_(limit) {
  buffer_.reserve(kBufferSize);
}

LineSink::~LineSink() {
  Flush();
  Platform::CloseFile(file_);
}

void LineSink::Write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  // The stop line must fit under the limit too.
  const std::uint64_t stopSize = StopLine(limit_).size();
  // Room for the stop line is kept back: with a limit of 100 the stop line is 37 bytes, so lines
  // are taken only while the accepted bytes plus the line and its feed stay within 63.
  if (accepted_ + line.size() + 1 + stopSize > limit_) {
    stopped_ = true;
    buffer_ += StopLine(limit_);
    FlushLocked();
    return;
  }
  accepted_ += line.size() + 1;
  buffer_.append(line);
  buffer_.push_back('\n');
  if (buffer_.size() >= kBufferSize) FlushLocked();
}

void LineSink::Flush() {
  std::lock_guard lock(mutex_);
  FlushLocked();
}

void LineSink::FlushLocked() {
  if (buffer_.empty()) return;
  // The buffer is dropped even when the write fails; the failure only stops further writing.
  if (!Platform::WriteFile(file_, buffer_.data(), buffer_.size())) stopped_ = true;
  buffer_.clear();
}

}  // namespace Vexa::Recording
