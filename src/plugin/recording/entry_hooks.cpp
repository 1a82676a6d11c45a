/*
 * Wraps each plug-in entry the host calls so that it leaves a begin line and a return line around
 * the entry's own body. Arguments are filled in before the body runs and answers after it, so
 * inputs are captured before the body can change them and outputs once it has set them. The number
 * BeginEntry returns is passed to EndEntry, which pairs the two lines. Start also swaps in
 * recording host services, and the timer hook ties a callback run to the schedule call that armed
 * it.
 */
#include "vexa/plugin/recording/entry_hooks.h"

#include "vexa/plugin/recording/boundary_records.h"
#include "vexa/plugin/recording/host_table_proxy.h"
#include "vexa/plugin/recording/recorder.h"

namespace Vexa::Recording {
namespace {

// One shared empty lambda, for calls whose argument or answer part stays an empty object.
Fill Nothing() {
  static constexpr auto none = [](BindingProperty&) {};
  return Fill(none);
}

}  // namespace

void RecordHandshake(Recorder& recorder, const PluginHandshake& record, std::uint32_t hostMajor,
                     std::uint32_t hostMinor, std::uint32_t hostPatch) noexcept {
  // Noted before any line is written, so that later dispatch lines can turn a context pointer into
  // a function name.
  if (record.bindingTable != nullptr) recorder.NoteFunctions(*record.bindingTable);
  const std::uint64_t entry = recorder.BeginEntry("handshake", Filled([&](BindingProperty& out) {
    BindingProperty& version = out.GetField("host");
    version.GetElement(0).SetUnsigned(hostMajor);
    version.GetElement(1).SetUnsigned(hostMinor);
    version.GetElement(2).SetUnsigned(hostPatch);
  }));
  recorder.EndEntry(entry, "handshake",
                    Filled([&record](BindingProperty& out) { out = HandshakeAnswer(record); }));
}

std::uint8_t RecordedStart(Recorder& recorder, std::uint8_t (*run)(AppModule*, HostServices*), AppModule* plugin,
                           HostServices* services) noexcept {
  const std::uint64_t entry = recorder.BeginEntry("start", Filled([services](BindingProperty& out) {
    if (services != nullptr) out.GetField("handle").SetUnsigned(services->moduleHandle);
  }));
  // seen stays the host's own services when there are none or when the proxy could not be made;
  // the start line has already been written by then.
  HostServices* seen = services;
  if (services != nullptr) {
    try {
      seen = RecordingServices(recorder, *services);
    } catch (...) {
      // Not recorded from here on, but started as usual.
    }
  }
  const std::uint8_t result = run(plugin, seen);
  recorder.EndEntry(entry, "start",
                    Filled([result](BindingProperty& out) { out.GetField("result").SetUnsigned(result); }));
  return result;
}

void RecordedStop(Recorder& recorder, void (*run)(AppModule*), AppModule* plugin) noexcept {
  const std::uint64_t entry = recorder.BeginEntry("stop", Nothing());
  run(plugin);
  recorder.EndEntry(entry, "stop", Nothing());
  // Stop flushes even when nested, whereas EndEntry flushes only once the depth is back at zero.
  recorder.Flush();
}

void RecordedMemoryStats(Recorder& recorder, void (*run)(AppModule*, MemoryStats*), AppModule* plugin,
                         MemoryStats* stats) noexcept {
  const std::uint64_t entry = recorder.BeginEntry("memory", Nothing());
  run(plugin, stats);
  // The figures are the recording's own as much as the session's: kept for
  // reading, never compared.
  recorder.EndEntry(entry, "memory", Filled([stats](BindingProperty& out) {
    if (stats == nullptr) return;
    out.GetField("peakBytes").SetUnsigned(stats->peakBytes);
    out.GetField("bytesAllocated").SetUnsigned(stats->bytesAllocated);
    out.GetField("allocations").SetUnsigned(stats->allocations);
  }));
}

void RecordedDispatch(Recorder& recorder, void (*run)(RestResponseRecord*, RestRequestRecord*),
                      RestResponseRecord* response, RestRequestRecord* request) noexcept {
  // The request is written before run, so the line shows it as the plug-in received it; the
  // function name is empty when no noted context matches.
  const std::uint64_t entry = recorder.BeginEntry("dispatch", Filled([&recorder, request](BindingProperty& out) {
    // The context is only looked up, never read: it may not be live.
    if (request == nullptr) return;
    out.GetField("function").SetString(recorder.FunctionName(request->dispatchContext));
    out.GetField("request") = RequestRecord(*request);
  }));
  run(response, request);
  recorder.EndEntry(entry, "dispatch", Filled([response](BindingProperty& out) {
    if (response != nullptr) out.GetField("response") = ResponseRecord(*response);
  }));
}

void RecordedEvent(Recorder& recorder, void (*run)(HostEvent*), HostEvent* event) noexcept {
  const std::uint64_t entry = recorder.BeginEntry("event", Filled([event](BindingProperty& out) {
    if (event != nullptr) out = EventRecord(*event);
  }));
  run(event);
  recorder.EndEntry(entry, "event", Nothing());
}

void RecordedTimer(Recorder& recorder, void (*run)(void*), void* context) noexcept {
  // Taken before the entry line: the number ties this run to the schedule line that armed it, and
  // it is -1 when no note for this context is pending.
  const std::int64_t timer = recorder.TakeTimer(context);
  const std::uint64_t entry = recorder.BeginEntry(
      "timer", Filled([timer](BindingProperty& out) { out.GetField("timer").SetSigned(timer); }));
  run(context);
  recorder.EndEntry(entry, "timer", Nothing());
}

}  // namespace Vexa::Recording
