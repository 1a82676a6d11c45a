// The host's side of time: the callbacks the plug-in schedules, its yields
// and its waits.
//
// A scheduled callback runs on the timer thread once its delay has passed
// (automatic timers), or waits for RunScheduledCallbacks. A yield runs one
// task queued for the next yield, on the yielding thread, or lends the thread
// to others for a moment. Waits are tracked per thread, so that a test sees
// which labels are still open.
//
//   TimersAndYields time({/*automatic=*/false, std::chrono::microseconds(100), true});
//   time.Schedule({"retry", callback, context, 0.5, 0});
//   time.RunScheduledCallbacks();   // 1: the callback ran on this thread
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexa/abi/host_table.h"

namespace Vexa::Host {

class TimerQueue;

struct ScheduledCallback {
  std::string name;
  HostTimerCallback callback = nullptr;
  void* context = nullptr;
  double delaySeconds = 0;
  std::uint32_t last = 0;
};

enum class WaitStep { kBegin, kYield, kEnd };

struct WaitCall {
  WaitStep step = WaitStep::kYield;
  std::string label;  // kBegin only
  std::uint32_t flag = 0;
  std::thread::id thread;
};

struct TimeOptions {
  bool automaticTimers = true;
  std::chrono::microseconds yieldPause{100};
  bool recordYields = true;
};

class TimersAndYields {
 public:
  explicit TimersAndYields(TimeOptions options);
  ~TimersAndYields();
  TimersAndYields(const TimersAndYields&) = delete;
  TimersAndYields& operator=(const TimersAndYields&) = delete;

  // The plug-in's requests, as the host's entries receive them.
  void Schedule(ScheduledCallback scheduled);
  void Yield();
  void BeginWait(std::string label, std::uint32_t flag);
  void EndWait();

  // Runs task on the timer thread after delay (the host's own work).
  void After(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs task on the thread of the next yield (any thread's).
  void PostOnYield(std::function<void()> task);
  // Runs task inside the next yield, before any queued task, once: a test
  // acting while a route waits.
  void OnNextYield(std::function<void()> task);
  // Runs hook inside every yield from now on (none when empty), before the
  // next-yield task and anything queued.
  void EveryYield(std::function<void()> hook);
  // Runs, on this thread, every task queued for a yield; returns how many.
  std::size_t RunYieldTasks();
  // Drops every callback and task not yet run: the plug-in is gone.
  void Cancel();
  // Ends the timer thread; nothing runs afterwards.
  void Shutdown();

  // Runs, in the order scheduled, every callback waiting for this call (with
  // automatic timers off); returns how many ran.
  std::size_t RunScheduledCallbacks();
  // With automatic timers off, moves the host's clock on by elapsed and runs,
  // on this thread, every waiting callback that comes due meanwhile, in the
  // order of their due times (the order scheduled among equal ones),
  // including those the callbacks schedule; returns how many ran. The clock
  // starts at 0 and moves only here; a delay counts from the clock's time
  // when it was scheduled.
  std::size_t AdvanceTime(std::chrono::duration<double> elapsed);
  // Runs a callback as it was recorded, whether or not the host still would.
  static void FireTimer(const ScheduledCallback& callback);
  bool WaitForTimers(std::chrono::milliseconds timeout);

  std::vector<ScheduledCallback> ScheduledCallbacks() const;
  std::vector<WaitCall> WaitCalls() const;
  std::vector<std::string> OpenWaits() const;
  std::size_t UnmatchedEndWaits() const;
  std::size_t YieldCount() const;
  std::size_t TimersRun() const;
  void Clear();

 private:
  void CountTimerRun(std::size_t count);

  // A callback waiting for RunScheduledCallbacks or AdvanceTime.
  struct Pending {
    ScheduledCallback callback;
    double dueSeconds = 0;  // on the host's clock
  };

  const TimeOptions options_;
  mutable std::mutex mutex_;
  std::vector<ScheduledCallback> scheduled_;
  std::vector<Pending> pending_;
  double clockSeconds_ = 0;
  std::vector<WaitCall> waitCalls_;
  // Labels of the waits still open, per thread; a thread's empty list is
  // kept for its next wait until Clear.
  std::map<std::thread::id, std::vector<std::string>> openWaits_;
  std::size_t unmatchedEndWaits_ = 0;
  std::size_t yields_ = 0;
  std::size_t timersRun_ = 0;
  std::function<void()> everyYield_;
  std::function<void()> nextYield_;
  std::deque<std::function<void()>> yieldTasks_;
  std::unique_ptr<TimerQueue> timers_;
};

}  // namespace Vexa::Host
