// A log target that keeps what it receives, for tests of code that logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/log/log_target.h"

namespace Vexa::Testing {

struct RecordedLine {
  std::int32_t level;
  std::uint64_t categories;
  std::string message;
};

// Registered for its whole life at every level and category.
class RecordingLogTarget final : public LogTarget {
 public:
  RecordingLogTarget() { Configure(kLogOkay, 0, 0, "#M"); }
  const char* Name() const override { return "RecordingLogTarget"; }
  bool Write(const LogRecord& record) override {
    lines.push_back({record.level, record.categories, record.message});
    return true;
  }

  std::vector<RecordedLine> lines;
};

}  // namespace Vexa::Testing
