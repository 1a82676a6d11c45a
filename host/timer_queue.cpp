/*
 * Runs each scheduled task once on one thread started by the constructor. Tasks sit in a map keyed
 * by due time and then a sequence number, so equal due times run in scheduling order; Run sleeps
 * until the earliest is due and runs it with the lock released. Cancel and the destructor empty
 * the map.
 */
#include "vexa/host/timer_queue.h"

namespace Vexa::Host {

// thread_ is declared last, so every other member exists before Run starts.
TimerQueue::TimerQueue() : thread_([this] { Run(); }) {}

TimerQueue::~TimerQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void TimerQueue::Schedule(Clock::duration delay, std::function<void()> task) {
  // A negative delay is clamped, making the task due at once.
  if (delay < Clock::duration::zero()) delay = Clock::duration::zero();
  {
    std::lock_guard lock(mutex_);
    tasks_.emplace(std::make_pair(Clock::now() + delay, sequence_++), std::move(task));
  }
  wake_.notify_all();
}

std::size_t TimerQueue::Cancel() {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = tasks_.size();
  tasks_.clear();
  if (!running_) idle_.notify_all();
  return dropped;
}

std::size_t TimerQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool TimerQueue::WaitIdle(Clock::duration timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return tasks_.empty() && !running_; });
}

void TimerQueue::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto next = tasks_.begin();
    // A copy: the task may be cancelled (its node freed) while this waits.
    const Clock::time_point due = next->first.first;
    if (due > Clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> task = std::move(next->second);
    tasks_.erase(next);
    running_ = true;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    running_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
}

}  // namespace Vexa::Host
