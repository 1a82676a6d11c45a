#include "vexa/log/console_targets.h"

#include <cstdio>
#include <mutex>

namespace Vexa {

// Each class unregisters in its own destructor: once a derived part is gone,
// the logger must not be able to call Write on it from another thread.
BaseConsoleLogTarget::~BaseConsoleLogTarget() { Unregister(); }
StdErrLogTarget::~StdErrLogTarget() { Unregister(); }
StdOutLogTarget::~StdOutLogTarget() { Unregister(); }
DebuggerConsoleLogTarget::~DebuggerConsoleLogTarget() { Unregister(); }

bool BaseConsoleLogTarget::Write(const LogRecord& record) {
  char line[kLogBufferSize];
  std::lock_guard<Platform::CriticalSection> guard(lock_);
  const std::size_t length = FormatLine(line, sizeof line, Format(), record);
  WriteLine(line, length);
  return true;
}

void StdErrLogTarget::WriteLine(const char* line, std::size_t length) { std::fwrite(line, 1, length, stderr); }

void StdErrLogTarget::Flush() {
  std::lock_guard<Platform::CriticalSection> guard(lock_);
  std::fflush(stderr);
}

void StdOutLogTarget::WriteLine(const char* line, std::size_t length) {
  std::fwrite(line, 1, length, stdout);
  if (flushEachLine_) std::fflush(stdout);
}

void StdOutLogTarget::Flush() {
  std::lock_guard<Platform::CriticalSection> guard(lock_);
  std::fflush(stdout);
}

void DebuggerConsoleLogTarget::WriteLine(const char* line, std::size_t) { Platform::DebuggerOutput(line); }

}  // namespace Vexa
