// A log target that keeps what it is given, for the log tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/log/log.h"
#include "vexa/log/log_target.h"

namespace Vexa::Testing {

struct RecordedLine {
  std::int32_t level;
  std::uint64_t categories;
  std::string message;
  std::string line;  // the record through the target's format
};

class RecordingTarget final : public LogTarget {
 public:
  ~RecordingTarget() override { Unregister(); }
  const char* Name() const override { return "RecordingTarget"; }
  bool Write(const LogRecord& record) override {
    // The logger may call Write on several threads at once.
    std::lock_guard<Platform::CriticalSection> guard(lock_);
    char line[kLogBufferSize];
    FormatLine(line, sizeof line, Format(), record);
    lines.push_back({record.level, record.categories, record.message, line});
    return true;
  }

  // Read once the threads that log have ended.
  std::vector<RecordedLine> lines;
};

}  // namespace Vexa::Testing
