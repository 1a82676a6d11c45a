/*
 * Connects a loaded plug-in to the host's services through a table of C entry points whose first
 * argument is the table itself. Each entry recovers its PluginHost from that pointer, runs its
 * body inside Abi::GuardVoid with a hook that records anything escaping it, and hands the
 * arguments to the recorder, event, time or REST part. Load and Attach first stop any plug-in
 * object still held; the destructor stops the plug-in, ends the host's threads and only then
 * closes the library. A one-shot action set with OnNextHostCall runs at the start of the next
 * request or sent event.
 */
#include "vexa/host/plugin_host.h"

#include <string_view>
#include <utility>

#include "vexa/abi/boundary_guard.h"
#include "vexa/host/event_payload.h"

namespace Vexa::Host {
namespace {

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

PluginHost::PluginHost(std::uint32_t moduleHandle) : PluginHost(HostOptions{}, moduleHandle) {}

// hostTable_ carries this as its owner, which Owner reads back; services_ takes the address of the
// table inside it, and rest_ is built from events_ and time_. Members are constructed in
// declaration order, not the order of this list, so those must be declared before the members that
// use them.
PluginHost::PluginHost(HostOptions options, std::uint32_t moduleHandle)
    : hostTable_{HostFunctionTable{&OnRequest, &OnCall1, &OnSendEvent, &OnSubscribe, &OnUnsubscribe,
                                   &OnScheduleCallback, &OnYield, &OnBeginWait, &OnEndWait, &OnWriteLog},
                 this},
      services_{&hostTable_.functions, moduleHandle},
      loader_(options.keepLibrariesMapped, options.loadPrivateCopies),
      recorder_(options.recordLogLines, options.recordSentEvents),
      events_(options.eventThreads),
      time_(TimeOptions{options.automaticTimers, options.yieldPause, options.recordYields}),
      rest_(events_, time_) {}

PluginHost::~PluginHost() {
  // A plug-in object that was handed out is destroyed, started or not.
  if (loader_.holdsPlugin()) Stop();
  // The host's threads may still hold calls into the library: they end first.
  EndThreads();
  loader_.Close();
}

void PluginHost::EndThreads() {
  JoinRequestThreads();
  events_.Shutdown();
  time_.Shutdown();
}

bool PluginHost::Load(const std::string& path, std::string* error) {
  // The object of a library about to be closed must go first.
  if (loader_.holdsPlugin()) Stop();
  return loader_.Load(path, error);
}

bool PluginHost::Load(const std::string& path, const std::string& entryPoint, std::string* error) {
  if (loader_.holdsPlugin()) Stop();
  return loader_.Load(path, entryPoint, error);
}

void PluginHost::Attach(PluginEntryPoint entry) {
  // As with Load, a held plug-in object is stopped before the new entry replaces it.
  if (loader_.holdsPlugin()) Stop();
  loader_.Attach(entry);
}

void PluginHost::Stop() {
  loader_.Stop();
  // The timers the plug-in asked for are not run.
  time_.Cancel();
}

void PluginHost::ClearRecords() {
  recorder_.Clear();
  events_.Clear();
  time_.Clear();
  rest_.Clear();
}

// Replaces any pending action; an empty function clears the hook, since the flag then stores
// false.
void PluginHost::OnNextHostCall(std::function<void()> action) {
  std::lock_guard lock(hookMutex_);
  nextHostCall_ = std::move(action);
  hostCallHooked_.store(static_cast<bool>(nextHostCall_), std::memory_order_release);
}

// The action is taken out and the flag cleared under the lock, so it runs once even when two
// entries race; it runs outside the lock, so it may set the next action itself.
void PluginHost::RunNextHostCall() {
  // Nearly every call finds no action: those do not take the lock.
  if (!hostCallHooked_.load(std::memory_order_acquire)) return;
  std::function<void()> action;
  {
    std::lock_guard lock(hookMutex_);
    action.swap(nextHostCall_);
    hostCallHooked_.store(false, std::memory_order_relaxed);
  }
  if (action) action();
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
      [&host](const char* name, const char* text) { host.recorder_.RecordEscape(name, text); },
      [&] { body(host); });
}

// Every entry checks what the plug-in hands in before using it: a null text is
// recorded as empty, a null record is ignored.
void VEXA_CDECL PluginHost::OnRequest(HostFunctionTable* self, RestResponseRecord* response,
                                      RestRequestRecord* request) noexcept {
  RunEntry(self, "request", [&](PluginHost& host) {
    if (request == nullptr) return;
    // The hook runs before the request is answered, so a test's action can change state the answer
    // reads.
    host.RunNextHostCall();
    host.rest_.Answer(response, *request);
  });
}

void VEXA_CDECL PluginHost::OnCall1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second) noexcept {
  RunEntry(self, "call1", [&](PluginHost& host) {
    host.recorder_.RecordCall1(first, second);
  });
}

void VEXA_CDECL PluginHost::OnSendEvent(HostFunctionTable* self, HostEvent* event) noexcept {
  RunEntry(self, "sendEvent", [&](PluginHost& host) {
    if (event == nullptr) return;
    host.RunNextHostCall();
    // An event nobody keeps or wants is not read.
    if (!host.recorder_.WantsSentEvent()) return;
    SentEvent sent;
    sent.name = TextOf(event->name);
    // Read copies everything out of the event, so what is recorded holds no pointer into the
    // plug-in's memory; a read problem is kept beside the value instead of dropping the event.
    FlatReadResult payload = ReadFlatValue(EventPayload(*event));
    sent.value = std::move(payload.value);
    sent.valueProblem = std::move(payload.problem);
    sent.word = event->word;
    sent.context = event->context;
    host.recorder_.RecordSentEvent(std::move(sent));
  });
}

void VEXA_CDECL PluginHost::OnSubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                        HostEventCallback callback, void* context, std::uint32_t flags) noexcept {
  RunEntry(self, "subscribe", [&](PluginHost& host) {
    // TextOf copies the name, so the stored subscription does not point into the plug-in's text.
    host.events_.Subscribe(SubscribeCall{TextOf(eventName), moduleHandle, callback, context, flags});
  });
}

void VEXA_CDECL PluginHost::OnUnsubscribe(HostFunctionTable* self, const char* eventName,
                                          std::uint32_t moduleHandle) noexcept {
  RunEntry(self, "unsubscribe", [&](PluginHost& host) {
    host.events_.Unsubscribe(UnsubscribeCall{TextOf(eventName), moduleHandle});
  });
}

void VEXA_CDECL PluginHost::OnScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                               void* context, double delaySeconds, std::uint32_t last) noexcept {
  RunEntry(self, "scheduleCallback", [&](PluginHost& host) {
    host.time_.Schedule(ScheduledCallback{TextOf(name), callback, context, delaySeconds, last});
  });
}

void VEXA_CDECL PluginHost::OnYield(HostFunctionTable* self) noexcept {
  RunEntry(self, "yield", [&](PluginHost& host) {
    host.time_.Yield();
  });
}

void VEXA_CDECL PluginHost::OnBeginWait(HostFunctionTable* self, const char* label, std::uint32_t flag) noexcept {
  RunEntry(self, "beginWait", [&](PluginHost& host) {
    host.time_.BeginWait(TextOf(label), flag);
  });
}

void VEXA_CDECL PluginHost::OnEndWait(HostFunctionTable* self) noexcept {
  RunEntry(self, "endWait", [&](PluginHost& host) {
    host.time_.EndWait();
  });
}

void VEXA_CDECL PluginHost::OnWriteLog(HostFunctionTable* self, std::int32_t level, const char* message) noexcept {
  RunEntry(self, "writeLog", [&](PluginHost& host) {
    host.recorder_.RecordLog(level, message != nullptr ? std::string_view(message) : std::string_view());
  });
}

}  // namespace Vexa::Host
