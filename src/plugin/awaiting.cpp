#include "plugin/awaiting.h"

#include <map>
#include <memory>
#include <vector>

#include "log/entry_guard.h"
#include "log/fatal.h"
#include "plugin/module_lifetime.h"
#include "plugin/runtime_messages.h"
#include "util/format.h"

namespace Vexa {

std::string AppModule::FutureLabel(const char* typeName) {
  return FormatMessage(RuntimeMessages::kFutureLabel, typeName);
}

void AppModule::RaiseBrokenFuture() { RaiseFatal(RuntimeMessages::kBrokenFutureFatal); }

void AppModule::Yield() {
  // Static: the host may read the label again at HostEndWait.
  static const std::string label(RuntimeMessages::kYieldLabel);
  HostBeginWait(label, 0);
  HostYield();
  HostEndWait();
}

std::int64_t AppModule::SteadyNowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppModule::ScheduleCallback(const std::string& name, std::function<void()> callable,
                                 std::int64_t deadlineNanoseconds) {
  // Worked out in doubles: a deadline far in the past or future cannot
  // overflow the difference.
  double delay = (static_cast<double>(deadlineNanoseconds) - static_cast<double>(SteadyNowNanoseconds())) * 1e-9;
  if (!(delay > 0)) delay = 0;

  TimerRecord* record = nullptr;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(timerMutex_);
    if (timersClosed_) return;
    id = nextTimerId_++;
    auto owned = std::make_unique<TimerRecord>();
    owned->id = id;
    owned->callable = std::move(callable);
    record = owned.get();
    timers_.emplace(id, std::move(owned));
  }
  LiveModules::AddTimer(record, *this, id);
  HostScheduleCallback(name.c_str(), &DeliverTimer, record, delay, 0);
}

void VEXA_CDECL DeliverTimer(void* record) noexcept {
  GuardVoidEntry("timer delivery", [record] {
    // The record is only compared, never read: after StopPlugin it is gone.
    const LiveModules::Call call = LiveModules::EnterByTimer(record);
    if (call) call.module()->RunTimer(call.timerId());
  });
}

void AppModule::RunTimer(std::uint64_t id) {
  std::function<void()> callable;
  const void* record = nullptr;
  {
    std::lock_guard lock(timerMutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    record = found->second.get();
    callable = std::move(found->second->callable);
  }
  // Erased however the callable ends (an empty one throws the runtime's
  // bad-call error, which the delivery's guard reports).
  struct EraseOnExit {
    AppModule& module;
    std::uint64_t id;
    const void* record;
    ~EraseOnExit() {
      LiveModules::RemoveTimer(record);
      std::lock_guard lock(module.timerMutex_);
      module.timers_.erase(id);
    }
  } erase{*this, id, record};
  callable();
}

void AppModule::ShutdownTimers() {
  std::map<std::uint64_t, std::unique_ptr<TimerRecord>> pending;
  {
    std::lock_guard lock(timerMutex_);
    timersClosed_ = true;
    pending.swap(timers_);
  }
  for (const auto& [id, record] : pending) LiveModules::RemoveTimer(record.get());
}

std::size_t AppModule::TimerCount() const {
  std::lock_guard lock(timerMutex_);
  return timers_.size();
}

}  // namespace Vexa
