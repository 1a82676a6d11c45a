// The host's timer thread: runs each task once, when its time has come.
//
//   TimerQueue timers;
//   timers.Schedule(std::chrono::milliseconds(5), [&] { callback(context); });
//
// Tasks due at the same moment run in the order scheduled. Cancel drops every
// task not yet started; a running one finishes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace Vexa::Host {

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  TimerQueue();
  // Drops what is pending and joins the thread.
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  void Schedule(Clock::duration delay, std::function<void()> task);
  // Drops every pending task; returns how many.
  std::size_t Cancel();
  // Tasks scheduled and not yet started.
  std::size_t Pending() const;
  // Waits until nothing is pending or running, or the timeout passes; true
  // when idle.
  bool WaitIdle(Clock::duration timeout);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  // Keyed by due time, then by order of scheduling.
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> tasks_;
  std::uint64_t sequence_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Vexa::Host
