#include "host/plugin_host.h"

#include <cstring>
#include <utility>

#include "abi/entry_guard.h"
#include "platform/dynamic_library.h"

namespace Vexa::Host {
namespace {

constexpr const char* kEntryPointName = "load_qel_account_verification";

}  // namespace

PluginHost::PluginHost(std::uint32_t moduleHandle)
    : table_{HostFunctionTable{&OnRequest, &OnCall1, &OnSendEvent, &OnSubscribe, &OnUnsubscribe, &OnScheduleCallback,
                               &OnYield, &OnBeginWait, &OnEndWait, &OnWriteLog},
             this},
      services_{&table_.functions, moduleHandle} {}

PluginHost::~PluginHost() {
  // A plug-in object that was handed out is destroyed, started or not.
  if (record_.plugin != nullptr) Stop();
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
  entry_ = reinterpret_cast<EntryPoint>(Platform::FindSymbol(library_, kEntryPointName));
  if (entry_ == nullptr) {
    if (error != nullptr) *error = path + " has no entry point " + kEntryPointName;
    CloseLibrary();
    return false;
  }
  return true;
}

void PluginHost::CloseLibrary() {
  entry_ = nullptr;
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
  return record_.pluginInterface != nullptr && record_.plugin != nullptr;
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
  // The object is gone; nothing in the record may be used from here on.
  record_.pluginInterface = nullptr;
  record_.plugin = nullptr;
  record_.shortName = nullptr;
  record_.bindingTable = nullptr;
}

MemoryStats PluginHost::ReadMemoryStats() {
  MemoryStats stats{};
  if (record_.pluginInterface != nullptr && record_.pluginInterface->getMemoryStats != nullptr)
    record_.pluginInterface->getMemoryStats(record_.plugin, &stats);
  return stats;
}

void PluginHost::SetRestAnswer(RestAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

void PluginHost::SetRestAnswer(const std::string& url, RestAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[url] = std::move(answer);
}

bool PluginHost::DeliverEvent(const std::string& name, const std::array<std::uint8_t, 12>& payload,
                              std::uint32_t word) {
  SubscribeCall subscription;
  {
    std::lock_guard lock(mutex_);
    auto found = active_.find(name);
    if (found == active_.end()) return false;
    subscription = found->second;
  }
  if (subscription.callback == nullptr) return false;
  HostEvent event{};
  event.name = name.c_str();
  std::memcpy(event.payload, payload.data(), payload.size());
  event.word = word;
  event.context = subscription.context;
  subscription.callback(&event);
  return true;
}

std::size_t PluginHost::RunScheduledCallbacks() {
  std::vector<ScheduledCallback> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(pendingCallbacks_);
  }
  for (const ScheduledCallback& callback : due)
    if (callback.callback != nullptr) callback.callback(callback.context);
  return due.size();
}

void PluginHost::SetLogSink(std::function<void(const LogLine&)> sink) {
  std::lock_guard lock(mutex_);
  logSink_ = std::move(sink);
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
}

std::vector<std::string> PluginHost::EscapedExceptions() const {
  std::lock_guard lock(mutex_);
  return escapes_;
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
namespace {
std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }
}  // namespace

void VEXA_CDECL PluginHost::OnRequest(HostFunctionTable* self, RestResponseRecord* response,
                                      RestRequestRecord* request) noexcept {
  RunEntry(self, "request", [&](PluginHost& host) {
    if (request == nullptr) return;
    std::lock_guard lock(host.mutex_);
    RestCall call{static_cast<std::uint32_t>(request->method), TextOf(request->url), request->argumentCount,
                  request->moduleHandle};
    auto answer = host.answers_.find(call.url);
    // The error text stays valid until that answer is replaced.
    const RestAnswer& chosen = answer != host.answers_.end() ? answer->second : host.defaultAnswer_;
    host.restCalls_.push_back(std::move(call));
    if (response == nullptr) return;
    std::memset(response, 0, sizeof *response);
    if (chosen.failed) {
      response->error = chosen.error.c_str();
      response->status = chosen.status;
    }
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
    std::memcpy(sent.payload.data(), event->payload, sent.payload.size());
    sent.word = event->word;
    std::lock_guard lock(host.mutex_);
    host.sentEvents_.push_back(std::move(sent));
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
    std::lock_guard lock(host.mutex_);
    host.scheduled_.push_back(scheduled);
    host.pendingCallbacks_.push_back(std::move(scheduled));
  });
}

void VEXA_CDECL PluginHost::OnYield(HostFunctionTable* self) noexcept {
  RunEntry(self, "yield", [](PluginHost& host) {
    std::lock_guard lock(host.mutex_);
    host.waitCalls_.push_back(WaitCall{WaitStep::kYield, {}, 0});
  });
}

void VEXA_CDECL PluginHost::OnBeginWait(HostFunctionTable* self, const char* label, std::uint32_t flag) noexcept {
  RunEntry(self, "beginWait", [&](PluginHost& host) {
    std::lock_guard lock(host.mutex_);
    host.waitCalls_.push_back(WaitCall{WaitStep::kBegin, TextOf(label), flag});
  });
}

void VEXA_CDECL PluginHost::OnEndWait(HostFunctionTable* self) noexcept {
  RunEntry(self, "endWait", [](PluginHost& host) {
    std::lock_guard lock(host.mutex_);
    host.waitCalls_.push_back(WaitCall{WaitStep::kEnd, {}, 0});
  });
}

void VEXA_CDECL PluginHost::OnWriteLog(HostFunctionTable* self, std::int32_t level, const char* message) noexcept {
  RunEntry(self, "writeLog", [&](PluginHost& host) {
    LogLine line{level, TextOf(message)};
    std::function<void(const LogLine&)> sink;
    {
      std::lock_guard lock(host.mutex_);
      host.logLines_.push_back(line);
      sink = host.logSink_;
    }
    if (sink) sink(line);
  });
}

}  // namespace Vexa::Host
