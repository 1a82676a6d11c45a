// Log targets: where the logger's records go.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "vexa/log/log.h"
#include "vexa/platform/platform.h"

namespace Vexa {

namespace Internal {
struct TargetBookkeeping;
}  // namespace Internal

// The base of all targets. A target filters records by level and category and
// renders them with its #-code format.
//
// The logger calls Write without holding its own lock (a target may leave the
// library, and whatever it calls may take locks of its own), so Write may run
// on several threads at once: a target guards its own state, with lock_ or
// otherwise. Lines from one thread reach a target in the order they were
// logged.
//
// Unregister returns only once no other thread is inside this target's Write,
// and none will enter it again. A derived target must therefore unregister in
// its own destructor, before any of its own parts are gone:
//
//   class FileTarget final : public LogTarget {
//    public:
//     ~FileTarget() override { Unregister(); }
//     ...
//   };
//
// The base destructor unregisters too, but by then only the base is left.
class LogTarget {
 public:
  LogTarget();
  virtual ~LogTarget();                             // unregisters
  virtual void Unregister();                        // removes the target from the logger's list
  virtual const char* Name() const;                 // "LogTarget"
  virtual const char* Format() const;               // read under lock_
  virtual bool Write(const LogRecord& record) = 0;  // outputs one record; returns true
  virtual void Flush() {}                           // console targets only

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

  bool registered() const { return registered_.load(); }
  std::int32_t minimumLevel() const { return minimumLevel_; }
  std::uint64_t included() const { return included_; }
  std::uint64_t excluded() const { return excluded_; }

 protected:
  // Guards the format, and whatever a derived target writes under it.
  Platform::CriticalSection lock_;

 private:
  friend struct Internal::TargetBookkeeping;

  // Both kept by the logger: registered_ changes under its lock; deliveries_
  // counts the Write calls under way or about to start.
  std::atomic<bool> registered_{false};
  std::atomic<std::uint32_t> deliveries_{0};
  std::int32_t minimumLevel_ = kLogWarn;
  std::uint64_t included_ = 0;
  std::uint64_t excluded_ = 0;
  std::string format_ = "#D| #L| #G| #M";
};

}  // namespace Vexa
