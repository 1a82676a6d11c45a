#include "vexa/log/log_target.h"

#include <mutex>

#include "vexa/log/internal/logger_lock.h"

namespace Vexa {

// Settings change under the logger's lock, which every delivery holds, so a
// record never meets a half-changed target; the target's own lock comes
// second, as the lock order wants.
using Guard = std::lock_guard<Platform::CriticalSection>;

LogTarget::LogTarget() = default;

LogTarget::~LogTarget() { LogTarget::Unregister(); }

void LogTarget::Unregister() { Logger::UnregisterTarget(this); }

const char* LogTarget::Name() const { return "LogTarget"; }

const char* LogTarget::Format() const { return format_.c_str(); }

void LogTarget::Configure(std::int32_t minimumLevel, std::uint64_t included, std::uint64_t excluded,
                          const char* format) {
  {
    Guard logger(Internal::LoggerLock());
    Guard target(lock_);
    minimumLevel_ = minimumLevel;
    excluded_ = excluded;
    included_ = included & ~excluded;
    try {
      format_ = format != nullptr ? format : "";
    } catch (...) {
      // Keeps the earlier format.
    }
  }
  Logger::RegisterTarget(this);
}

void LogTarget::SetMinimumLevel(std::int32_t level) {
  Guard logger(Internal::LoggerLock());
  Guard target(lock_);
  minimumLevel_ = level;
}

void LogTarget::SetMasks(std::uint64_t included, std::uint64_t excluded) {
  Guard logger(Internal::LoggerLock());
  Guard target(lock_);
  excluded_ = excluded;
  included_ = included & ~excluded;
}

void LogTarget::SetFormat(const char* format) {
  Guard logger(Internal::LoggerLock());
  Guard target(lock_);
  try {
    format_ = format != nullptr ? format : "";
  } catch (...) {
  }
}

bool LogTarget::Accepts(std::int32_t level, std::uint64_t categories) const {
  if (level < minimumLevel_) return false;
  if (categories == 0) return true;
  return (categories & excluded_) == 0 && (included_ == 0 || (categories & included_) != 0);
}

}  // namespace Vexa
