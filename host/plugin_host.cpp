#include "host/plugin_host.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "abi/boundary_guard.h"
#include "host/event_payload.h"
#include "host/timer_queue.h"
#include "host/worker_pool.h"
#include "platform/dynamic_library.h"

namespace Vexa::Host {
namespace {

constexpr const char* kEntryPointName = "load_qel_account_verification";

// Delays at least this long never come due while a host runs.
constexpr double kNeverSeconds = 1e7;

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

PluginHost::PluginHost(std::uint32_t moduleHandle) : PluginHost(HostOptions{}, moduleHandle) {}

PluginHost::PluginHost(HostOptions options, std::uint32_t moduleHandle)
    : options_(options),
      hostTable_{HostFunctionTable{&OnRequest, &OnCall1, &OnSendEvent, &OnSubscribe, &OnUnsubscribe,
                                   &OnScheduleCallback, &OnYield, &OnBeginWait, &OnEndWait, &OnWriteLog},
                 this},
      services_{&hostTable_.functions, moduleHandle},
      events_(std::make_unique<WorkerPool>(options.eventThreads)),
      timers_(std::make_unique<TimerQueue>()) {}

PluginHost::~PluginHost() {
  // A plug-in object that was handed out is destroyed, started or not.
  if (record_.plugin != nullptr) Stop();
  JoinRequestThreads();
  // The host's threads may still hold calls into the library: they end first.
  events_.reset();
  timers_.reset();
  CloseLibrary();
}

bool PluginHost::Load(const std::string& path, std::string* error) {
  // The object of a library about to be closed must go first.
  if (record_.plugin != nullptr) Stop();
  CloseLibrary();
  std::string reason;
  library_ = Platform::OpenLibrary(path, &reason);
  if (library_ == nullptr) {
    if (error != nullptr) *error = "cannot load " + path + ": " + reason;
    return false;
  }
  entry_ = reinterpret_cast<PluginEntryPoint>(Platform::FindSymbol(library_, kEntryPointName));
  if (entry_ == nullptr) {
    if (error != nullptr) *error = path + " has no entry point " + kEntryPointName;
    CloseLibrary();
    return false;
  }
  return true;
}

void PluginHost::Attach(PluginEntryPoint entry) {
  if (record_.plugin != nullptr) Stop();
  CloseLibrary();
  entry_ = entry;
}

void PluginHost::CloseLibrary() {
  entry_ = nullptr;
  getMemoryStats_ = nullptr;
  if (library_ != nullptr) Platform::CloseLibrary(library_);
  library_ = nullptr;
}

bool PluginHost::Handshake(HostVersion version) {
  if (entry_ == nullptr || record_.plugin != nullptr) return false;
  record_ = PluginHandshake{};
  record_.major = version.major;
  record_.minor = version.minor;
  record_.patch = version.patch;
  entry_(&record_);
  const bool filled = record_.pluginInterface != nullptr && record_.plugin != nullptr;
  // The entries are functions of the library, not of the object: the memory
  // statistics stay readable once the object is gone.
  if (filled) getMemoryStats_ = record_.pluginInterface->getMemoryStats;
  BindingTableView table = filled ? ReadBindingTable(record_.bindingTable) : BindingTableView{};
  std::lock_guard lock(mutex_);
  table_ = std::move(table);
  return filled;
}

bool PluginHost::Start() {
  if (record_.pluginInterface == nullptr || record_.pluginInterface->startPlugin == nullptr || started_) return false;
  started_ = true;
  return record_.pluginInterface->startPlugin(record_.plugin, &services_) != 0;
}

void PluginHost::Stop() {
  if (record_.pluginInterface != nullptr && record_.pluginInterface->stopPlugin != nullptr)
    record_.pluginInterface->stopPlugin(record_.plugin);
  started_ = false;
  // The object is gone; nothing in the record may be used from here on, and
  // the timers it asked for are not run.
  record_.pluginInterface = nullptr;
  record_.plugin = nullptr;
  record_.shortName = nullptr;
  record_.bindingTable = nullptr;
  timers_->Cancel();
  std::lock_guard lock(mutex_);
  pendingCallbacks_.clear();
  table_ = BindingTableView{};
}

MemoryStats PluginHost::ReadMemoryStats() {
  MemoryStats stats{};
  if (getMemoryStats_ != nullptr) getMemoryStats_(record_.plugin, &stats);
  return stats;
}

std::size_t PluginHost::RunScheduledCallbacks() {
  std::vector<ScheduledCallback> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(pendingCallbacks_);
  }
  for (const ScheduledCallback& callback : due) FireTimer(callback);
  std::lock_guard lock(mutex_);
  timersRun_ += due.size();
  return due.size();
}

void PluginHost::FireTimer(const ScheduledCallback& callback) {
  if (callback.callback != nullptr) callback.callback(callback.context);
}

bool PluginHost::WaitForTimers(std::chrono::milliseconds timeout) { return timers_->WaitIdle(timeout); }

void PluginHost::PostOnYield(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  yieldTasks_.push_back(std::move(task));
}

void PluginHost::SetLogSink(std::function<void(const LogLine&)> sink) {
  std::lock_guard lock(mutex_);
  logSink_ = std::move(sink);
}

void PluginHost::SetEventSink(std::function<void(const SentEvent&)> sink) {
  std::lock_guard lock(mutex_);
  eventSink_ = std::move(sink);
}

std::vector<LogLine> PluginHost::LogLines() const {
  std::lock_guard lock(mutex_);
  return logLines_;
}

std::vector<SubscribeCall> PluginHost::SubscribeCalls() const {
  std::lock_guard lock(mutex_);
  return subscribeCalls_;
}

std::vector<UnsubscribeCall> PluginHost::UnsubscribeCalls() const {
  std::lock_guard lock(mutex_);
  return unsubscribeCalls_;
}

std::vector<SentEvent> PluginHost::SentEvents() const {
  std::lock_guard lock(mutex_);
  return sentEvents_;
}

std::vector<ScheduledCallback> PluginHost::ScheduledCallbacks() const {
  std::lock_guard lock(mutex_);
  return scheduled_;
}

std::vector<WaitCall> PluginHost::WaitCalls() const {
  std::lock_guard lock(mutex_);
  return waitCalls_;
}

std::vector<RestCall> PluginHost::RestCalls() const {
  std::lock_guard lock(mutex_);
  return restCalls_;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> PluginHost::Call1Calls() const {
  std::lock_guard lock(mutex_);
  return call1Calls_;
}

std::vector<std::string> PluginHost::ActiveSubscriptions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, subscription] : active_) names.push_back(name);
  return names;
}

std::vector<std::string> PluginHost::OpenWaits() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [thread, open] : openWaits_) labels.insert(labels.end(), open.begin(), open.end());
  return labels;
}

std::size_t PluginHost::UnmatchedEndWaits() const {
  std::lock_guard lock(mutex_);
  return unmatchedEndWaits_;
}

std::size_t PluginHost::YieldCount() const {
  std::lock_guard lock(mutex_);
  return yields_;
}

std::size_t PluginHost::TimersRun() const {
  std::lock_guard lock(mutex_);
  return timersRun_;
}

std::vector<std::string> PluginHost::EscapedExceptions() const {
  std::lock_guard lock(mutex_);
  return escapes_;
}

void PluginHost::ClearRecords() {
  std::lock_guard lock(mutex_);
  logLines_.clear();
  subscribeCalls_.clear();
  unsubscribeCalls_.clear();
  sentEvents_.clear();
  scheduled_.clear();
  waitCalls_.clear();
  restCalls_.clear();
  call1Calls_.clear();
  escapes_.clear();
  serviceProxy_.ForgetCalls();
  unmatchedEndWaits_ = 0;
  yields_ = 0;
  timersRun_ = 0;
}

PluginHost& PluginHost::Owner(HostFunctionTable* self) {
  // The table is the first member of Table, so its address is the Table's.
  return *reinterpret_cast<Table*>(self)->owner;
}

template <class Body>
void PluginHost::RunEntry(HostFunctionTable* self, const char* entry, Body&& body) noexcept {
  if (self == nullptr) return;
  PluginHost& host = Owner(self);
  Abi::GuardVoid(
      entry,
      [&host](const char* name, const char* text) {
        std::lock_guard lock(host.mutex_);
        host.escapes_.push_back(std::string(name) + ": " + text);
      },
      [&] { body(host); });
}

// Every entry checks what the plug-in hands in before using it: a null text is
// recorded as empty, a null record is ignored.
void VEXA_CDECL PluginHost::OnRequest(HostFunctionTable* self, RestResponseRecord* response,
                                      RestRequestRecord* request) noexcept {
  RunEntry(self, "request", [&](PluginHost& host) {
    if (request == nullptr) return;
    host.Answer(response, *request);
  });
}

void VEXA_CDECL PluginHost::OnCall1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second) noexcept {
  RunEntry(self, "call1", [&](PluginHost& host) {
    std::lock_guard lock(host.mutex_);
    host.call1Calls_.emplace_back(first, second);
  });
}

void VEXA_CDECL PluginHost::OnSendEvent(HostFunctionTable* self, HostEvent* event) noexcept {
  RunEntry(self, "sendEvent", [&](PluginHost& host) {
    if (event == nullptr) return;
    SentEvent sent;
    sent.name = TextOf(event->name);
    FlatReadResult payload = ReadFlatValue(EventPayload(*event));
    sent.value = std::move(payload.value);
    sent.valueProblem = std::move(payload.problem);
    sent.word = event->word;
    std::function<void(const SentEvent&)> sink;
    {
      std::lock_guard lock(host.mutex_);
      sink = host.eventSink_;
      if (host.options_.recordSentEvents) host.sentEvents_.push_back(sent);
    }
    if (sink) sink(sent);
  });
}

void VEXA_CDECL PluginHost::OnSubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                        HostEventCallback callback, void* context, std::uint32_t flags) noexcept {
  RunEntry(self, "subscribe", [&](PluginHost& host) {
    SubscribeCall call{TextOf(eventName), moduleHandle, callback, context, flags};
    std::lock_guard lock(host.mutex_);
    host.active_[call.eventName] = call;
    host.subscribeCalls_.push_back(std::move(call));
  });
}

void VEXA_CDECL PluginHost::OnUnsubscribe(HostFunctionTable* self, const char* eventName,
                                          std::uint32_t moduleHandle) noexcept {
  RunEntry(self, "unsubscribe", [&](PluginHost& host) {
    UnsubscribeCall call{TextOf(eventName), moduleHandle};
    std::lock_guard lock(host.mutex_);
    host.active_.erase(call.eventName);
    host.unsubscribeCalls_.push_back(std::move(call));
  });
}

void VEXA_CDECL PluginHost::OnScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                               void* context, double delaySeconds, std::uint32_t last) noexcept {
  RunEntry(self, "scheduleCallback", [&](PluginHost& host) {
    ScheduledCallback scheduled{TextOf(name), callback, context, delaySeconds, last};
    {
      std::lock_guard lock(host.mutex_);
      host.scheduled_.push_back(scheduled);
      if (!host.options_.automaticTimers) {
        host.pendingCallbacks_.push_back(std::move(scheduled));
        return;
      }
    }
    // A delay that is not a number counts as none; a negative one as none.
    double seconds = std::isnan(delaySeconds) || delaySeconds < 0 ? 0 : delaySeconds;
    if (seconds >= kNeverSeconds) return;
    const auto delay = std::chrono::duration_cast<TimerQueue::Clock::duration>(std::chrono::duration<double>(seconds));
    host.timers_->Schedule(delay, [&host, scheduled] {
      FireTimer(scheduled);
      std::lock_guard lock(host.mutex_);
      ++host.timersRun_;
    });
  });
}

void VEXA_CDECL PluginHost::OnYield(HostFunctionTable* self) noexcept {
  RunEntry(self, "yield", [&](PluginHost& host) {
    std::function<void()> task;
    {
      std::lock_guard lock(host.mutex_);
      ++host.yields_;
      if (host.options_.recordYields)
        host.waitCalls_.push_back(WaitCall{WaitStep::kYield, {}, 0, std::this_thread::get_id()});
      if (!host.yieldTasks_.empty()) {
        task = std::move(host.yieldTasks_.front());
        host.yieldTasks_.pop_front();
      }
    }
    // Work that waited for a yield runs here, on the yielding thread; with
    // none, the thread is lent to others for a moment.
    if (task) {
      task();
      return;
    }
    if (host.options_.yieldPause.count() > 0)
      std::this_thread::sleep_for(host.options_.yieldPause);
    else
      std::this_thread::yield();
  });
}

void VEXA_CDECL PluginHost::OnBeginWait(HostFunctionTable* self, const char* label, std::uint32_t flag) noexcept {
  RunEntry(self, "beginWait", [&](PluginHost& host) {
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard lock(host.mutex_);
    host.waitCalls_.push_back(WaitCall{WaitStep::kBegin, TextOf(label), flag, thread});
    host.openWaits_[thread].push_back(TextOf(label));
  });
}

void VEXA_CDECL PluginHost::OnEndWait(HostFunctionTable* self) noexcept {
  RunEntry(self, "endWait", [&](PluginHost& host) {
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard lock(host.mutex_);
    host.waitCalls_.push_back(WaitCall{WaitStep::kEnd, {}, 0, thread});
    auto open = host.openWaits_.find(thread);
    if (open == host.openWaits_.end()) {
      ++host.unmatchedEndWaits_;
      return;
    }
    open->second.pop_back();
    if (open->second.empty()) host.openWaits_.erase(open);
  });
}

void VEXA_CDECL PluginHost::OnWriteLog(HostFunctionTable* self, std::int32_t level, const char* message) noexcept {
  RunEntry(self, "writeLog", [&](PluginHost& host) {
    LogLine line{level, TextOf(message)};
    std::function<void(const LogLine&)> sink;
    {
      std::lock_guard lock(host.mutex_);
      if (host.options_.recordLogLines) host.logLines_.push_back(line);
      sink = host.logSink_;
    }
    if (sink) sink(line);
  });
}

}  // namespace Vexa::Host
