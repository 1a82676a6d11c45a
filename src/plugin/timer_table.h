// A module's timers: each callable handed to the host as a one-shot timer
// waits here, by id, until the host delivers it or the module shuts down.
// AppModule owns one (its ScheduleCallback).
//
// The host is handed a record of ours as the timer's context; DeliverTimer
// finds the module (and the timer's id) through the table of live modules
// (plugin/module_lifetime.h), so a timer delivered after Shutdown or
// StopPlugin does nothing. The table has a lock of its own; the callable runs
// outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vexa/abi/calling_convention.h"
#include "vexa/plugin/host_calls.h"

namespace Vexa {

class AppModule;

class TimerTable {
 public:
  // `owner` is the module the host's deliveries are to find; the references
  // outlive the table.
  TimerTable(TimerHost& host, AppModule& owner) noexcept : host_(host), owner_(owner) {}
  TimerTable(const TimerTable&) = delete;
  TimerTable& operator=(const TimerTable&) = delete;

  // Has the host call `callable` once, at `deadlineNanoseconds` on the steady
  // clock (SteadyNowNanoseconds) or at once when that has passed. Nothing once
  // shut down.
  void Schedule(const std::string& name, std::function<void()> callable, std::int64_t deadlineNanoseconds);
  static std::int64_t SteadyNowNanoseconds();

  // Forgets every timer not yet run; none is scheduled from then on.
  void Shutdown();

  // How many timers wait, for diagnostics and tests.
  std::size_t Count() const;

 private:
  friend void VEXA_CDECL DeliverTimer(void* record) noexcept;

  struct TimerRecord {
    std::uint64_t id = 0;
    std::function<void()> callable;
  };

  // Runs the timer `id`, then forgets it.
  void Run(std::uint64_t id);

  TimerHost& host_;
  AppModule& owner_;

  mutable std::mutex mutex_;
  std::uint64_t nextId_ = 0;
  std::map<std::uint64_t, std::unique_ptr<TimerRecord>> timers_;
  bool closed_ = false;
};

// The host's timer delivery: runs the timer whose record is `record` when its
// module is live, then forgets it.
void VEXA_CDECL DeliverTimer(void* record) noexcept;

}  // namespace Vexa
