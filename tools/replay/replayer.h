// Replaying a session recording against a library: the replayer is the host.
//
// It makes the recorded calls into the library in the recording's order and
// answers each host call of the library with what the recording says the host
// answered, comparing as it goes: the library's answers, and the host calls it
// makes with their arguments (events sent, log lines, waits...). Time stamps,
// thread ids, memory figures and pointers are not compared.
//
// One thread replays everything. A recorded call into the library that
// happened on another thread, or inside a host call (a service answer
// delivered while a route yields, a timer), is made when the replay reaches
// its line: inside the host call the library is making at that point, or
// between two calls when there is none (docs/recording.md, "Order").
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/replay/recording_reader.h"
#include "tools/replay/replay_store.h"
#include "vexa/host/plugin_loader.h"
#include "vexa/plugin/recording/secret_mask.h"

namespace Vexa::Replay {

class Replayer {
 public:
  // `all`: report every difference; otherwise the first ends the process
  // with status 1.
  Replayer(const RecordingReadResult& recording, Host::PluginLoader& loader, std::ostream& out, bool all);

  // The number of differences found.
  std::size_t Run();

 private:
  struct Table {
    HostFunctionTable functions;  // first: a host call's `self` finds the replayer
    Replayer* replayer;
  };
  static Replayer& Of(HostFunctionTable* self) noexcept;

  static void VEXA_CDECL Request(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* request);
  static void VEXA_CDECL Call1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second);
  static void VEXA_CDECL SendEvent(HostFunctionTable* self, HostEvent* event);
  static void VEXA_CDECL Subscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                   HostEventCallback callback, void* context, std::uint32_t flags);
  static void VEXA_CDECL Unsubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle);
  static void VEXA_CDECL ScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                          void* context, double delaySeconds, std::uint32_t zero);
  static void VEXA_CDECL YieldToHost(HostFunctionTable* self);
  static void VEXA_CDECL BeginWait(HostFunctionTable* self, const char* label, std::uint32_t zero);
  static void VEXA_CDECL EndWait(HostFunctionTable* self);
  static void VEXA_CDECL WriteLog(HostFunctionTable* self, std::int32_t level, const char* message);

  // Makes the recorded call into the library at `index`, then matches its return.
  void Perform(std::size_t index);
  BindingProperty CallLibrary(const Record& record, bool& compare);
  // The next record of the call `owner` (0: none), making every recorded call
  // into the library met on the way. npos at the recording's end.
  std::size_t NextOf(std::uint64_t owner);
  // Matches a host call of the library; the recorded line, or null.
  const Record* HostCall(const char* call, BindingProperty args);
  void Difference(const Record* at, const std::string& what, const std::string& recorded = {},
                  const std::string& replayed = {});
  std::string Normal(BindingProperty value) const;

  const RecordingReadResult& recording_;
  Host::PluginLoader& loader_;
  std::ostream& out_;
  bool all_;
  Recording::SecretMask mask_;
  Table table_{};
  HostServices services_{};
  ReplayStore store_;
  std::vector<bool> consumed_;
  std::vector<std::uint64_t> uses_;  // of a line that stands for several calls (yields)
  std::size_t cursor_ = 0;  // no record before it is left
  std::vector<std::uint64_t> stack_;  // the recorded calls being made, innermost last
  std::map<std::string, std::pair<HostEventCallback, void*>> subscriptions_;
  std::vector<std::pair<HostTimerCallback, void*>> timers_;
  std::map<std::string, Host::FunctionTarget> functions_;
  std::size_t differences_ = 0;
  bool ended_ = false;  // a stopped recording ran out: nothing more is compared
};

}  // namespace Vexa::Replay
