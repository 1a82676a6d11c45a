// The process-wide logger.
//
//   Vexa::Log(Vexa::kLogWarn, Vexa::kCategoryDbg, "%s: %d retries", name, n);
//
// One logger per process, created on first use. A message passes the logger's
// filter (enabled, level at least the minimum, no excluded category), is cut to
// 4095 bytes, stamped with the local time and handed as a LogRecord to every
// registered target whose own filter lets it through. Logging never fails
// towards its caller.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vexa {

enum LogLevel : std::int32_t {
  kLogOkay = 0,
  kLogWarn = 1,
  kLogError = 2,
  kLogAlways = 3,
};

// Category masks of the first rows of the category table.
inline constexpr std::uint64_t kCategoryDbg = 1ull << 0;
inline constexpr std::uint64_t kCategoryGen = 1ull << 1;
inline constexpr std::uint64_t kCategoryXtr = 1ull << 2;
inline constexpr std::uint64_t kCategoryPrf = 1ull << 3;
inline constexpr std::uint64_t kCategoryMem = 1ull << 4;
inline constexpr std::uint64_t kCategoryDsk = 1ull << 5;
inline constexpr std::uint64_t kCategoryNet = 1ull << 6;
inline constexpr std::uint64_t kCategoryTst = 1ull << 7;

// What every target receives for one message.
struct LogRecord {
  std::int32_t year, month, day, hour, minute, second, millisecond;
  std::int32_t level;
  std::uint64_t categories;
  const char* message;  // at most 4095 bytes, NUL-terminated
};

inline constexpr std::size_t kLogBufferSize = 4096;

#if defined(__GNUC__)
#define VEXA_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VEXA_PRINTF_FORMAT(fmt, args)
#endif

// The single logging call.
void Log(std::int32_t level, std::uint64_t categories, const char* format, ...) VEXA_PRINTF_FORMAT(3, 4);
// Log with the arguments as a va_list. A null format logs an empty message.
void LogV(std::int32_t level, std::uint64_t categories, const char* format, std::va_list arguments)
    VEXA_PRINTF_FORMAT(3, 0);

class LogTarget;

// What plug-in start changes in the process's logger, saved so that plug-in
// stop can put it back: the filter, and which built-in targets are registered
// and where.
struct LoggerSettings {
  std::int32_t minimumLevel = kLogWarn;
  std::uint64_t excludedCategories = kCategoryXtr;
  // The places of the standard error, standard output and debugger targets
  // in the list of targets; -1 for one that is not registered.
  std::array<std::ptrdiff_t, 3> builtInPlaces{-1, -1, -1};
};

// Logger control. Each call takes the logger's lock (and creates the logger if
// there is none).
namespace Logger {
void SetMinimumLevel(std::int32_t level);
std::int32_t MinimumLevel();
void SetExcludedCategories(std::uint64_t mask);
std::uint64_t ExcludedCategories();
void Disable();
void Enable();
void RegisterTarget(LogTarget* target);
void UnregisterTarget(LogTarget* target);
// The registered target whose Name() is name, or nullptr.
LogTarget* FindTarget(const char* name);
LogTarget* StdErrTarget();
LogTarget* StdOutTarget();
LogTarget* DebuggerTarget();
LoggerSettings SaveSettings();
// Puts the filter back, and registers or unregisters each built-in target as
// it was saved: a registered one at its saved place, or at the end of a list
// that has grown shorter since.
void RestoreSettings(const LoggerSettings& settings);
// Counted level 1 and level 2 messages that passed the logger's filter.
std::uint64_t WarningCount();
std::uint64_t ErrorCount();
// The part of the executable's file name after the last separator: a
// backslash, and on POSIX systems also a slash.
std::string ExecutableName();

// Takes and drops a reference on the logger; the last release destroys it
// (unregistering every target). Log and the calls above take no reference.
void AddRef();
void Release();
}  // namespace Logger

// Returns the mask of the row holding code, writing it into the next free row
// when it is new. "LOC" is registered when the library loads.
std::uint64_t RegisterCategory(const char* code);
// The names of the set bits, lowest first, joined by ";" ("" for 0).
std::string CategoryNames(std::uint64_t mask);
// "  OKAY", "  WARN", " ERROR", "ALWAYS".
const char* LevelText(std::int32_t level);

// Renders one line of the #-code format into buffer (n bytes), always ending
// with exactly one line break. Returns the length written.
std::size_t FormatLine(char* buffer, std::size_t n, const char* format, const LogRecord& record);

// Fills the time fields of record with the local time now.
void StampLocalTime(LogRecord& record);

// "%04d-%02d-%02dT%02d:%02d:%02d.%03d" and "%04d-%02d-%02dT%02d-%02d-%02d".
std::string TimestampText(const LogRecord& record);
std::string FileTimestampText(const LogRecord& record);

}  // namespace Vexa
