// The logger's built-in targets: standard error, standard output and the
// debugger. Each formats a line into a 4096-byte buffer and writes it under
// its own critical section.
#pragma once

#include "vexa/log/log_target.h"

namespace Vexa {

class BaseConsoleLogTarget : public LogTarget {
 public:
  ~BaseConsoleLogTarget() override;
  const char* Name() const override { return "BaseConsoleLogTarget"; }
  bool Write(const LogRecord& record) override;
  void Flush() override = 0;

 protected:
  // Outputs one formatted line of length bytes (terminated), under lock_.
  virtual void WriteLine(const char* line, std::size_t length) = 0;
};

// The line to standard error.
class StdErrLogTarget final : public BaseConsoleLogTarget {
 public:
  ~StdErrLogTarget() override;
  const char* Name() const override { return "StdErrLogTarget"; }
  void Flush() override;

 protected:
  void WriteLine(const char* line, std::size_t length) override;
};

// The line to standard output; flushed at once when flushEachLine is set.
class StdOutLogTarget final : public BaseConsoleLogTarget {
 public:
  ~StdOutLogTarget() override;
  const char* Name() const override { return "StdOutLogTarget"; }
  void Flush() override;

  void SetFlushEachLine(bool flush) { flushEachLine_ = flush; }
  bool flushEachLine() const { return flushEachLine_; }

 protected:
  void WriteLine(const char* line, std::size_t length) override;

 private:
  bool flushEachLine_ = false;
};

// The line to an attached debugger.
class DebuggerConsoleLogTarget final : public BaseConsoleLogTarget {
 public:
  ~DebuggerConsoleLogTarget() override;
  const char* Name() const override { return "DebuggerConsoleLogTarget"; }
  void Flush() override {}

 protected:
  void WriteLine(const char* line, std::size_t length) override;
};

}  // namespace Vexa
