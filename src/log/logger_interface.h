// The logger's control as one table of plain functions, for code that reaches
// the logger through a pointer (plug-in start) rather than by name.
//
//   const Vexa::LoggerInterface& logger = Vexa::GetLoggerInterface();
//   logger.setMinimumLevel(Vexa::kLogOkay);
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vexa/log/log.h"

namespace Vexa {

// Every entry does what the function of the same name in log.h does.
struct LoggerInterface {
  void (*log)(std::int32_t level, std::uint64_t categories, const char* format, ...);
  void (*logV)(std::int32_t level, std::uint64_t categories, const char* format, std::va_list arguments);

  void (*setMinimumLevel)(std::int32_t level);
  std::int32_t (*minimumLevel)();
  void (*setExcludedCategories)(std::uint64_t mask);
  std::uint64_t (*excludedCategories)();
  void (*disable)();
  void (*enable)();
  void (*registerTarget)(LogTarget* target);
  void (*unregisterTarget)(LogTarget* target);
  LogTarget* (*findTarget)(const char* name);
  LogTarget* (*stdErrTarget)();
  LogTarget* (*stdOutTarget)();
  LogTarget* (*debuggerTarget)();
  std::uint64_t (*warningCount)();
  std::uint64_t (*errorCount)();
  void (*addRef)();
  void (*release)();

  std::uint64_t (*registerCategory)(const char* code);
  std::string (*categoryNames)(std::uint64_t mask);
  const char* (*levelText)(std::int32_t level);
  std::string (*executableName)();
  std::size_t (*formatLine)(char* buffer, std::size_t n, const char* format, const LogRecord& record);
  void (*stampLocalTime)(LogRecord& record);
  std::string (*timestampText)(const LogRecord& record);
  std::string (*fileTimestampText)(const LogRecord& record);
};

// The process's one table; valid for the life of the process.
const LoggerInterface& GetLoggerInterface();

}  // namespace Vexa
