/*
 * Builds a copy of the host's function table whose entries record each host call the plug-in makes
 * and forward it to the host's own entry. A Proxy block holds the copied table, the services
 * handed to the plug-in, the real table and the recorder; because the table sits at offset zero,
 * each entry recovers the block from the self pointer the plug-in passes. Most entries capture
 * their arguments, forward the call, then write one out line carrying the host's answer; yields
 * are only counted. The block is allocated through the recorder and lives as long as the recorder
 * does.
 */
#include "vexa/plugin/recording/host_table_proxy.h"

#include <cstddef>
#include <new>
#include <type_traits>

#include "vexa/plugin/recording/boundary_records.h"
#include "vexa/plugin/recording/recorder.h"

namespace Vexa::Recording {
namespace {

// The table comes first, so the `self` of a call finds the rest.
struct Proxy {
  HostFunctionTable table{};
  HostServices services{};
  HostFunctionTable* host = nullptr;
  Recorder* recorder = nullptr;
};
static_assert(offsetof(Proxy, table) == 0);
// Kept as a raw block of the recorder's, freed without a destructor.
static_assert(std::is_trivially_destructible_v<Proxy>);

// Valid only for a self that is the table inside a Proxy; the plug-in is given proxy.services,
// whose functions pointer leads there.
Proxy& Of(HostFunctionTable* self) noexcept { return *reinterpret_cast<Proxy*>(self); }

Fill NoAnswer() {
  static constexpr auto none = [](BindingProperty&) {};
  return Fill(none);
}

void VEXA_CDECL Request(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* request) {
  Proxy& proxy = Of(self);
  // Arguments are captured before the host runs and the response is read after it, so the line
  // pairs the request as sent with the answer as returned; Capture gives an empty value once the
  // sink has stopped.
  BindingProperty args = proxy.recorder->Capture(Filled([request](BindingProperty& out) {
    if (request != nullptr) out = RequestRecord(*request);
  }));
  proxy.host->request(proxy.host, response, request);
  proxy.recorder->HostCall("request", std::move(args), Filled([response](BindingProperty& out) {
    if (response != nullptr) out = ResponseRecord(*response);
  }));
}

void VEXA_CDECL Call1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second) {
  Proxy& proxy = Of(self);
  // Both arguments are plain numbers, so capturing them after forwarding records the same values.
  proxy.host->call1(proxy.host, first, second);
  proxy.recorder->HostCall(
      "call1", proxy.recorder->Capture(Filled([&](BindingProperty& out) { out = Call1Record(first, second); })),
      NoAnswer());
}

void VEXA_CDECL SendEvent(HostFunctionTable* self, HostEvent* event) {
  Proxy& proxy = Of(self);
  BindingProperty args = proxy.recorder->Capture(Filled([event](BindingProperty& out) {
    if (event != nullptr) out = EventRecord(*event);
  }));
  proxy.host->sendEvent(proxy.host, event);
  proxy.recorder->HostCall("send", std::move(args), NoAnswer());
}

void VEXA_CDECL Subscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                          HostEventCallback callback, void* context, std::uint32_t flags) {
  Proxy& proxy = Of(self);
  BindingProperty args = proxy.recorder->Capture(
      Filled([&](BindingProperty& out) { out = SubscribeRecord(eventName, moduleHandle, flags); }));
  proxy.host->subscribe(proxy.host, eventName, moduleHandle, callback, context, flags);
  proxy.recorder->HostCall("subscribe", std::move(args), NoAnswer());
}

void VEXA_CDECL Unsubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle) {
  Proxy& proxy = Of(self);
  BindingProperty args = proxy.recorder->Capture(
      Filled([&](BindingProperty& out) { out = UnsubscribeRecord(eventName, moduleHandle); }));
  proxy.host->unsubscribe(proxy.host, eventName, moduleHandle);
  proxy.recorder->HostCall("unsubscribe", std::move(args), NoAnswer());
}

void VEXA_CDECL ScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback, void* context,
                                 double delaySeconds, std::uint32_t zero) {
  Proxy& proxy = Of(self);
  BindingProperty args = proxy.recorder->Capture(
      Filled([&](BindingProperty& out) { out = ScheduleRecord(name, delaySeconds, zero); }));
  // Numbered before the host has it: it may run on another thread at once.
  const std::int64_t timer = proxy.recorder->NoteTimer(context);
  proxy.host->scheduleCallback(proxy.host, name, callback, context, delaySeconds, zero);
  proxy.recorder->HostCall("schedule", std::move(args), NoAnswer(), timer);
}

void VEXA_CDECL Yield(HostFunctionTable* self) {
  Proxy& proxy = Of(self);
  // Not one line per call: the recorder folds a run of yields from one thread within one entry
  // into a single counted line.
  proxy.host->yield(proxy.host);
  proxy.recorder->Yielded();
}

void VEXA_CDECL BeginWait(HostFunctionTable* self, const char* label, std::uint32_t zero) {
  Proxy& proxy = Of(self);
  BindingProperty args =
      proxy.recorder->Capture(Filled([&](BindingProperty& out) { out = WaitRecord(label, zero); }));
  proxy.host->beginWait(proxy.host, label, zero);
  proxy.recorder->HostCall("beginWait", std::move(args), NoAnswer());
}

void VEXA_CDECL EndWait(HostFunctionTable* self) {
  Proxy& proxy = Of(self);
  proxy.host->endWait(proxy.host);
  proxy.recorder->HostCall("endWait", BindingProperty(), NoAnswer());
}

void VEXA_CDECL WriteLog(HostFunctionTable* self, std::int32_t level, const char* message) {
  Proxy& proxy = Of(self);
  BindingProperty args =
      proxy.recorder->Capture(Filled([&](BindingProperty& out) { out = LogRecord(level, message); }));
  proxy.host->writeLog(proxy.host, level, message);
  proxy.recorder->HostCall("log", std::move(args), NoAnswer());
}

// An entry the host left empty stays empty, so the plug-in skips it as before.
template <class Entry>
Entry Either(Entry host, Entry recording) {
  return host != nullptr ? recording : nullptr;
}

}  // namespace

HostServices* RecordingServices(Recorder& recorder, HostServices& host) {
  // With no table there is nothing to wrap, so the host's services are returned unchanged and host
  // calls go unrecorded.
  if (host.functions == nullptr) return &host;
  // Placement new into a block the recorder keeps and releases with a raw delete when it is
  // destroyed, which the trivial-destructor assertion allows; the proxy therefore stays valid as
  // long as the recorder exists.
  Proxy& proxy = *new (recorder.Keep(sizeof(Proxy))) Proxy();
  const HostFunctionTable& real = *host.functions;
  // Positional initialisation: the order must match HostFunctionTable's members, or a host entry
  // would be tested for one slot while the recording function went into another.
  proxy.table = HostFunctionTable{Either(real.request, &Request),
                                  Either(real.call1, &Call1),
                                  Either(real.sendEvent, &SendEvent),
                                  Either(real.subscribe, &Subscribe),
                                  Either(real.unsubscribe, &Unsubscribe),
                                  Either(real.scheduleCallback, &ScheduleCallback),
                                  Either(real.yield, &Yield),
                                  Either(real.beginWait, &BeginWait),
                                  Either(real.endWait, &EndWait),
                                  Either(real.writeLog, &WriteLog)};
  // The plug-in gets the same module handle, but a table that points into the proxy.
  proxy.services = HostServices{&proxy.table, host.moduleHandle};
  proxy.host = host.functions;
  proxy.recorder = &recorder;
  return &proxy.services;
}

}  // namespace Vexa::Recording
