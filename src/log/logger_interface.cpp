/*
 * Exposes the logger's functions as one constant table of pointers, so code holding only the table
 * drives the same process-wide logger as direct callers.
 */
#include "vexa/log/logger_interface.h"

namespace Vexa {
namespace {

// Bound by position to LoggerInterface's fields, so reorder both together.
constexpr LoggerInterface kInterface{
    &Log,
    &LogV,
    &Logger::SetMinimumLevel,
    &Logger::MinimumLevel,
    &Logger::SetExcludedCategories,
    &Logger::ExcludedCategories,
    &Logger::Disable,
    &Logger::Enable,
    &Logger::RegisterTarget,
    &Logger::UnregisterTarget,
    &Logger::FindTarget,
    &Logger::StdErrTarget,
    &Logger::StdOutTarget,
    &Logger::DebuggerTarget,
    &Logger::WarningCount,
    &Logger::ErrorCount,
    &Logger::AddRef,
    &Logger::Release,
    &RegisterCategory,
    &CategoryNames,
    &LevelText,
    &Logger::ExecutableName,
    &FormatLine,
    &StampLocalTime,
    &TimestampText,
    &FileTimestampText,
};

}  // namespace

const LoggerInterface& GetLoggerInterface() { return kInterface; }

}  // namespace Vexa
