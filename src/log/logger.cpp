// The process-wide logger: its state, the logging call and its control.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "log/console_targets.h"
#include "log/internal/logger_lock.h"
#include "log/log.h"

namespace Vexa {
namespace {

using Guard = std::lock_guard<Platform::CriticalSection>;

constexpr const char* kConsoleFormat = "#E(#T): #L| #M";

struct LoggerState {
  bool disabled = false;
  std::int32_t minimumLevel = kLogWarn;
  std::uint64_t excluded = kCategoryXtr;
  std::vector<LogTarget*> targets;  // registration order
  std::uint64_t warnings = 0;
  std::uint64_t errors = 0;
  std::unique_ptr<StdErrLogTarget> stdErr;
  std::unique_ptr<StdOutLogTarget> stdOut;
  std::unique_ptr<DebuggerConsoleLogTarget> debugger;
};

// Written and read under LoggerLock only.
LoggerState* logger = nullptr;
std::atomic<std::int32_t> references{0};

// Sets a built-in target up without registering it.
void SetUpBuiltIn(LogTarget& target, std::uint64_t included, std::uint64_t excluded, const char* format) {
  target.SetMinimumLevel(kLogWarn);
  target.SetMasks(included, excluded);
  target.SetFormat(format);
}

// Creates the logger when there is none. Call with LoggerLock held.
LoggerState& TheLogger() {
  if (logger != nullptr) return *logger;
  Internal::ReadExecutableBaseName();
  // "#H" counts from the logger's creation at the latest.
  std::int64_t seconds = 0;
  std::int32_t milliseconds = 0;
  Internal::ElapsedSinceFirstUse(seconds, milliseconds);

  auto state = std::make_unique<LoggerState>();
  state->stdErr = std::make_unique<StdErrLogTarget>();
  state->stdOut = std::make_unique<StdOutLogTarget>();
  state->debugger = std::make_unique<DebuggerConsoleLogTarget>();
  SetUpBuiltIn(*state->stdErr, kCategoryDbg, kCategoryGen, kConsoleFormat);
  SetUpBuiltIn(*state->stdOut, kCategoryGen, kCategoryDbg, "#M");
  SetUpBuiltIn(*state->debugger, kCategoryDbg, 0, kConsoleFormat);
  state->targets.reserve(8);
  logger = state.release();
  // The logger exists from here on, so registering does not recurse.
  Logger::RegisterTarget(logger->stdErr.get());
  Logger::RegisterTarget(logger->debugger.get());
  return *logger;
}

bool PassesLoggerFilter(const LoggerState& state, std::int32_t level, std::uint64_t categories) {
  return !state.disabled && level >= state.minimumLevel && (categories & state.excluded) == 0;
}

bool IsRegistered(const LoggerState& state, const LogTarget* target) {
  return std::find(state.targets.begin(), state.targets.end(), target) != state.targets.end();
}

void DestroyLogger() {
  if (logger == nullptr) return;
  const std::vector<LogTarget*> targets = logger->targets;
  for (LogTarget* target : targets) Logger::UnregisterTarget(target);
  delete logger;
  logger = nullptr;
}

}  // namespace

namespace Internal {

Platform::CriticalSection& LoggerLock() noexcept {
  // Never destroyed: targets may be destroyed by static destructors that run
  // after this file's.
  static Platform::CriticalSection* lock = new Platform::CriticalSection;
  return *lock;
}

}  // namespace Internal

void LogV(std::int32_t level, std::uint64_t categories, const char* format, std::va_list arguments) {
  try {
    Guard guard(Internal::LoggerLock());
    LoggerState& state = TheLogger();
    if (!PassesLoggerFilter(state, level, categories)) return;

    char message[kLogBufferSize];
    message[0] = '\0';
    // Cut at kLogBufferSize - 1 bytes. Some older C run-times leave a cut
    // text unterminated, so the last byte is set here whatever happened.
    if (format != nullptr && std::vsnprintf(message, sizeof message, format, arguments) < 0) message[0] = '\0';
    message[sizeof message - 1] = '\0';

    LogRecord record{};
    StampLocalTime(record);
    record.level = level;
    record.categories = categories;
    record.message = message;

    if (level == kLogWarn) ++state.warnings;
    if (level == kLogError) ++state.errors;
    // A target's Write may log, register or unregister (even destroy)
    // targets: deliver to the list as it was, but only to those still in it.
    const std::vector<LogTarget*> targets = state.targets;
    for (LogTarget* target : targets) {
      if (logger != &state) break;  // a target released the last reference
      if (!IsRegistered(state, target)) continue;
      if (!target->Accepts(level, categories)) continue;
      try {
        target->Write(record);
      } catch (...) {
        // A failing target loses this line; the others still get it.
      }
    }
  } catch (...) {
    // Logging never fails towards its caller; the message is lost.
  }
}

void Log(std::int32_t level, std::uint64_t categories, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  LogV(level, categories, format, arguments);
  va_end(arguments);
}

void StampLocalTime(LogRecord& record) {
  const Platform::LocalTime now = Platform::GetLocalTime();
  record.year = now.year;
  record.month = now.month;
  record.day = now.day;
  record.hour = now.hour;
  record.minute = now.minute;
  record.second = now.second;
  record.millisecond = now.millisecond;
}

namespace Logger {

void SetMinimumLevel(std::int32_t level) {
  Guard guard(Internal::LoggerLock());
  TheLogger().minimumLevel = level;
}

std::int32_t MinimumLevel() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().minimumLevel;
}

void SetExcludedCategories(std::uint64_t mask) {
  Guard guard(Internal::LoggerLock());
  TheLogger().excluded = mask;
}

std::uint64_t ExcludedCategories() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().excluded;
}

void Disable() {
  Guard guard(Internal::LoggerLock());
  TheLogger().disabled = true;
}

void Enable() {
  Guard guard(Internal::LoggerLock());
  TheLogger().disabled = false;
}

void RegisterTarget(LogTarget* target) {
  if (target == nullptr) return;
  Guard guard(Internal::LoggerLock());
  if (target->registered_) return;
  try {
    TheLogger().targets.push_back(target);
    target->registered_ = true;
  } catch (const std::bad_alloc&) {
    // Left unregistered; it receives nothing.
  }
}

void UnregisterTarget(LogTarget* target) {
  if (target == nullptr) return;
  Guard guard(Internal::LoggerLock());
  // A registered target implies a logger, so nothing is created here.
  if (!target->registered_) return;
  target->registered_ = false;
  if (logger == nullptr) return;
  std::vector<LogTarget*>& targets = logger->targets;
  targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

LogTarget* FindTarget(const char* name) {
  if (name == nullptr) return nullptr;
  Guard guard(Internal::LoggerLock());
  for (LogTarget* target : TheLogger().targets)
    if (std::strcmp(target->Name(), name) == 0) return target;
  return nullptr;
}

LogTarget* StdErrTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().stdErr.get();
}

LogTarget* StdOutTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().stdOut.get();
}

LogTarget* DebuggerTarget() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().debugger.get();
}

std::uint64_t WarningCount() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().warnings;
}

std::uint64_t ErrorCount() {
  Guard guard(Internal::LoggerLock());
  return TheLogger().errors;
}

std::string ExecutableName() {
  Guard guard(Internal::LoggerLock());
  TheLogger();
  return Internal::ExecutableBaseName();
}

void AddRef() {
  Guard guard(Internal::LoggerLock());
  TheLogger();
  references.fetch_add(1);
}

void Release() {
  std::int32_t count = references.load();
  do {
    if (count <= 0) return;  // unbalanced: nothing to give back
  } while (!references.compare_exchange_weak(count, count - 1));
  if (count != 1) return;
  Guard guard(Internal::LoggerLock());
  // Another user may have taken a reference since.
  if (references.load() == 0) DestroyLogger();
}

}  // namespace Logger
}  // namespace Vexa
