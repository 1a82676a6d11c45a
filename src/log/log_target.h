// Log targets: where the logger's records go.
#pragma once

#include <cstdint>
#include <string>

#include "log/log.h"
#include "platform/platform.h"

namespace Vexa {

// The base of all targets. A target filters records by level and category and
// renders them with its #-code format. Destroying a registered target
// unregisters it first.
class LogTarget {
 public:
  LogTarget();
  virtual ~LogTarget();                             // slot 0
  virtual void Unregister();                        // slot 1
  virtual const char* Name() const;                 // slot 2: "LogTarget"
  virtual const char* Format() const;               // slot 3
  virtual bool Write(const LogRecord& record) = 0;  // slot 4
  virtual void Flush() {}                           // slot 5: console targets only

  // Sets level, masks and format, and registers the target with the logger
  // when it is not registered yet.
  void Configure(std::int32_t minimumLevel, std::uint64_t included, std::uint64_t excluded, const char* format);
  // These change the target without registering it. A null format is taken
  // as "".
  void SetMinimumLevel(std::int32_t level);
  // Stores included without the excluded bits.
  void SetMasks(std::uint64_t included, std::uint64_t excluded);
  void SetFormat(const char* format);

  // Whether a record of this level and category mask passes this target.
  bool Accepts(std::int32_t level, std::uint64_t categories) const;

  bool registered() const { return registered_; }
  std::int32_t minimumLevel() const { return minimumLevel_; }
  std::uint64_t included() const { return included_; }
  std::uint64_t excluded() const { return excluded_; }

 protected:
  Platform::CriticalSection lock_;

 private:
  friend void Logger::RegisterTarget(LogTarget*);
  friend void Logger::UnregisterTarget(LogTarget*);
  bool registered_ = false;
  std::int32_t minimumLevel_ = kLogWarn;
  std::uint64_t included_ = 0;
  std::uint64_t excluded_ = 0;
  std::string format_ = "#D| #L| #G| #M";
};

}  // namespace Vexa
