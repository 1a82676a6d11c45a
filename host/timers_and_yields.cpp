/*
 * Records the plug-in's scheduled callbacks, yields and waits, and decides when each callback
 * runs. With automatic timers a callback goes to a TimerQueue and runs on its thread; without them
 * it joins pending_ with a due time on a manual clock that only AdvanceTime moves, or runs at the
 * next RunScheduledCallbacks. Yield runs the every-yield hook and then at most one task. Waits are
 * kept as a stack of labels per thread.
 */
#include "vexa/host/timers_and_yields.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "vexa/host/timer_queue.h"

namespace Vexa::Host {
namespace {

// Delays at least this long never come due while a host runs.
constexpr double kNeverSeconds = 1e7;

// A delay that is not a number counts as none; a negative one as none.
double DelayOf(const ScheduledCallback& scheduled) {
  const double seconds = scheduled.delaySeconds;
  // For example, NaN gives 0, -2 gives 0 and 0.5 stays 0.5.
  return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

}  // namespace

TimersAndYields::TimersAndYields(TimeOptions options)
    : options_(options), timers_(std::make_unique<TimerQueue>()) {}

TimersAndYields::~TimersAndYields() = default;

void TimersAndYields::Schedule(ScheduledCallback scheduled) {
  {
    std::lock_guard lock(mutex_);
    // Every request is recorded here, whether or not it will ever run.
    scheduled_.push_back(scheduled);
    if (!options_.automaticTimers) {
      // With the clock at 2.0 and a delay of 0.5, the callback is due at 2.5.
      const double due = clockSeconds_ + DelayOf(scheduled);
      pending_.push_back({std::move(scheduled), due});
      return;
    }
  }
  const double seconds = DelayOf(scheduled);
  // A delay at or over kNeverSeconds is recorded but never queued, and after Shutdown nothing is
  // queued either.
  if (seconds >= kNeverSeconds || !timers_) return;
  const auto delay = std::chrono::duration_cast<TimerQueue::Clock::duration>(std::chrono::duration<double>(seconds));
  // The lambda holds its own copy of scheduled, and the run is counted only after the callback
  // returns.
  timers_->Schedule(delay, [this, scheduled] {
    FireTimer(scheduled);
    CountTimerRun(1);
  });
}

void TimersAndYields::Yield() {
  std::function<void()> hook;
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied under the lock so that EveryYield may replace it while it runs.
    hook = everyYield_;
    ++yields_;
    if (options_.recordYields) waitCalls_.push_back(WaitCall{WaitStep::kYield, {}, 0, std::this_thread::get_id()});
    // The next-yield task comes before queued ones, and one yield runs at most one task.
    if (nextYield_) {
      task.swap(nextYield_);
    } else if (!yieldTasks_.empty()) {
      task = std::move(yieldTasks_.front());
      yieldTasks_.pop_front();
    }
  }
  // Work that waited for a yield runs here, on the yielding thread; with
  // none, the thread is lent to others for a moment.
  if (hook) hook();
  if (task) {
    task();
    return;
  }
  // With no task the thread sleeps for yieldPause, or only yields when that is zero.
  if (options_.yieldPause.count() > 0)
    std::this_thread::sleep_for(options_.yieldPause);
  else
    std::this_thread::yield();
}

void TimersAndYields::BeginWait(std::string label, std::uint32_t flag) {
  const std::thread::id thread = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  waitCalls_.push_back(WaitCall{WaitStep::kBegin, label, flag, thread});
  // EndWait pops the latest label of its thread, so nested waits close innermost first.
  openWaits_[thread].push_back(std::move(label));
}

void TimersAndYields::EndWait() {
  const std::thread::id thread = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  waitCalls_.push_back(WaitCall{WaitStep::kEnd, {}, 0, thread});
  auto open = openWaits_.find(thread);
  if (open == openWaits_.end() || open->second.empty()) {
    // An EndWait with no open wait on its thread is counted and closes nothing.
    ++unmatchedEndWaits_;
    return;
  }
  // The thread's list stays, empty, for its next wait; Clear drops it.
  open->second.pop_back();
}

void TimersAndYields::After(std::chrono::milliseconds delay, std::function<void()> task) {
  if (timers_) timers_->Schedule(delay, std::move(task));
}

void TimersAndYields::PostOnYield(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  yieldTasks_.push_back(std::move(task));
}

void TimersAndYields::OnNextYield(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  nextYield_ = std::move(task);
}

void TimersAndYields::EveryYield(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  everyYield_ = std::move(hook);
}

std::size_t TimersAndYields::RunYieldTasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    // The queue is swapped out under the lock and run outside it; tasks queued by these tasks wait
    // for the next yield or call.
    tasks.swap(yieldTasks_);
  }
  for (std::function<void()>& task : tasks) task();
  return tasks.size();
}

void TimersAndYields::Cancel() {
  if (timers_) timers_->Cancel();
  std::lock_guard lock(mutex_);
  pending_.clear();
}

// Destroying the TimerQueue drops its pending tasks and joins its thread; with timers_ null,
// Schedule and After queue nothing and WaitForTimers reports idle.
void TimersAndYields::Shutdown() { timers_.reset(); }

std::size_t TimersAndYields::RunScheduledCallbacks() {
  std::vector<Pending> due;
  {
    std::lock_guard lock(mutex_);
    // Callbacks scheduled by these runs wait for the next call, and the clock does not move.
    due.swap(pending_);
  }
  for (const Pending& pending : due) FireTimer(pending.callback);
  CountTimerRun(due.size());
  return due.size();
}

std::size_t TimersAndYields::AdvanceTime(std::chrono::duration<double> elapsed) {
  double until = 0;
  {
    std::lock_guard lock(mutex_);
    // A negative elapsed counts as zero.
    until = clockSeconds_ + std::max(elapsed.count(), 0.0);
  }
  std::size_t ran = 0;
  for (;;) {
    ScheduledCallback next;
    {
      std::lock_guard lock(mutex_);
      // The first of the earliest due: pending_ is in the order scheduled.
      auto first = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        return a.dueSeconds < b.dueSeconds;
      });
      if (first == pending_.end() || first->dueSeconds > until) {
        // The clock never moves backwards.
        clockSeconds_ = std::max(clockSeconds_, until);
        break;
      }
      // The clock stands at the callback's time while it runs, so that what
      // it schedules counts from there.
      clockSeconds_ = std::max(clockSeconds_, first->dueSeconds);
      next = std::move(first->callback);
      pending_.erase(first);
    }
    // Fired outside the lock so that the callback can schedule more.
    FireTimer(next);
    CountTimerRun(1);
    ++ran;
  }
  return ran;
}

void TimersAndYields::FireTimer(const ScheduledCallback& callback) {
  if (callback.callback != nullptr) callback.callback(callback.context);
}

bool TimersAndYields::WaitForTimers(std::chrono::milliseconds timeout) {
  return !timers_ || timers_->WaitIdle(timeout);
}

void TimersAndYields::CountTimerRun(std::size_t count) {
  std::lock_guard lock(mutex_);
  timersRun_ += count;
}

std::vector<ScheduledCallback> TimersAndYields::ScheduledCallbacks() const {
  std::lock_guard lock(mutex_);
  return scheduled_;
}

std::vector<WaitCall> TimersAndYields::WaitCalls() const {
  std::lock_guard lock(mutex_);
  return waitCalls_;
}

std::vector<std::string> TimersAndYields::OpenWaits() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  // Labels of all threads are merged, grouped by thread id, each thread's in the order opened.
  for (const auto& [thread, open] : openWaits_) labels.insert(labels.end(), open.begin(), open.end());
  return labels;
}

std::size_t TimersAndYields::UnmatchedEndWaits() const {
  std::lock_guard lock(mutex_);
  return unmatchedEndWaits_;
}

std::size_t TimersAndYields::YieldCount() const {
  std::lock_guard lock(mutex_);
  return yields_;
}

std::size_t TimersAndYields::TimersRun() const {
  std::lock_guard lock(mutex_);
  return timersRun_;
}

void TimersAndYields::Clear() {
  std::lock_guard lock(mutex_);
  scheduled_.clear();
  waitCalls_.clear();
  for (auto open = openWaits_.begin(); open != openWaits_.end();)
    open = open->second.empty() ? openWaits_.erase(open) : std::next(open);
  unmatchedEndWaits_ = 0;
  yields_ = 0;
  timersRun_ = 0;
}

}  // namespace Vexa::Host
