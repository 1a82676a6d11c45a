// A log target that keeps what it is given, for the log tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/log.h"
#include "log/log_target.h"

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
    char line[kLogBufferSize];
    FormatLine(line, sizeof line, Format(), record);
    lines.push_back({record.level, record.categories, record.message, line});
    return true;
  }

  std::vector<RecordedLine> lines;
};

}  // namespace Vexa::Testing
