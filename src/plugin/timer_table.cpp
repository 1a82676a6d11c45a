#include "vexa/plugin/timer_table.h"

#include <chrono>
#include <utility>

#include "vexa/log/entry_guard.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/plugin/recording/entry_hooks.h"
#include "vexa/plugin/recording/recording_switch.h"

namespace Vexa {

std::int64_t TimerTable::SteadyNowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TimerTable::Schedule(const std::string& name, std::function<void()> callable, std::int64_t deadlineNanoseconds) {
  // Worked out in doubles: a deadline far in the past or future cannot
  // overflow the difference.
  double delay = (static_cast<double>(deadlineNanoseconds) - static_cast<double>(SteadyNowNanoseconds())) * 1e-9;
  if (!(delay > 0)) delay = 0;

  TimerRecord* record = nullptr;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    id = nextId_++;
    auto owned = std::make_unique<TimerRecord>();
    owned->id = id;
    owned->callable = std::move(callable);
    record = owned.get();
    timers_.emplace(id, std::move(owned));
  }
  LiveModules::AddTimer(record, owner_, id);
  host_.ScheduleCallback(name.c_str(), &DeliverTimer, record, delay);
}

void VEXA_CDECL DeliverTimer(void* context) noexcept {
  // The body, inside this friend of the table; the recorded form runs it too.
  constexpr auto run = [](void* record) noexcept {
    GuardVoidEntry("timer delivery", [record] {
      // The record is only compared, never read: after StopPlugin it is gone.
      const LiveModules::Call call = LiveModules::EnterByTimer(record);
      if (call) call.module()->timers().Run(call.timerId());
    });
  };
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedTimer(*recorder, run, context);
  run(context);
}

void TimerTable::Run(std::uint64_t id) {
  std::function<void()> callable;
  const void* record = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    record = found->second.get();
    callable = std::move(found->second->callable);
  }
  // Erased however the callable ends (an empty one throws the runtime's
  // bad-call error, which the delivery's guard reports).
  struct EraseOnExit {
    TimerTable& table;
    std::uint64_t id;
    const void* record;
    ~EraseOnExit() {
      LiveModules::RemoveTimer(record);
      std::lock_guard lock(table.mutex_);
      table.timers_.erase(id);
    }
  } erase{*this, id, record};
  callable();
}

void TimerTable::Shutdown() {
  std::map<std::uint64_t, std::unique_ptr<TimerRecord>> pending;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending.swap(timers_);
  }
  for (const auto& [id, record] : pending) LiveModules::RemoveTimer(record.get());
}

std::size_t TimerTable::Count() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

}  // namespace Vexa
