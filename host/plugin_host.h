// A stand-in for the desktop client that loads the plug-in.
//
// It loads the plug-in's shared library by path, runs the handshake with a
// chosen API version, starts and stops the plug-in, and implements every entry
// of the host function table. Each call the plug-in makes into the host is
// recorded, so tests (and the development host) can see exactly what crossed
// the boundary. It talks to the plug-in only through the library's entry point
// and the records of the boundary.
//
//   PluginHost host;
//   if (!host.Load(path)) ...;
//   host.Handshake({18, 0, 0});
//   host.Start();
//   ... host.LogLines(), host.ActiveSubscriptions() ...
//   host.Stop();
//
// The recorded tables are guarded by a lock, so the plug-in may call in from
// any thread; the host never holds that lock while it calls the plug-in.
// Nothing thrown inside one of the host's entries reaches the plug-in: it is
// recorded (EscapedExceptions) and the entry returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "abi/handshake.h"

namespace Vexa::Host {

struct HostVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

// One line the plug-in handed to the host's log entry.
struct LogLine {
  std::int32_t level = 0;
  std::string message;
};

struct SubscribeCall {
  std::string eventName;
  std::uint32_t moduleHandle = 0;
  HostEventCallback callback = nullptr;
  void* context = nullptr;
  std::uint32_t flags = 0;
};

struct UnsubscribeCall {
  std::string eventName;
  std::uint32_t moduleHandle = 0;
};

struct SentEvent {
  std::string name;
  std::array<std::uint8_t, 12> payload{};
  std::uint32_t word = 0;
};

struct ScheduledCallback {
  std::string name;
  HostTimerCallback callback = nullptr;
  void* context = nullptr;
  double delaySeconds = 0;
  std::uint32_t last = 0;
};

enum class WaitStep { kBegin, kYield, kEnd };

struct WaitCall {
  WaitStep step = WaitStep::kYield;
  std::string label;  // kBegin only
  std::uint32_t flag = 0;
};

struct RestCall {
  std::uint32_t method = 0;
  std::string url;
  std::uint32_t argumentCount = 0;
  std::uint32_t moduleHandle = 0;
};

// How the host answers a REST call: success with an empty body, or a failure
// with an error text and a status.
struct RestAnswer {
  bool failed = false;
  std::string error;
  std::int32_t status = 0;

  static RestAnswer Success() { return {}; }
  static RestAnswer Failure(std::string error, std::int32_t status) { return {true, std::move(error), status}; }
};

class PluginHost {
 public:
  static constexpr std::uint32_t kDefaultModuleHandle = 0x5EA1;

  explicit PluginHost(std::uint32_t moduleHandle = kDefaultModuleHandle);
  // Stops a started plug-in and closes the library.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Opens the library at path and resolves the plug-in's entry point. On
  // failure returns false and describes why in *error.
  bool Load(const std::string& path, std::string* error = nullptr);

  // Calls the entry point with a record carrying version; true when the
  // plug-in filled it (an interface and an object came back).
  bool Handshake(HostVersion version);
  // The record as the plug-in left it.
  const PluginHandshake& handshake() const { return record_; }

  // StartPlugin with this host's services; its result.
  bool Start();
  // StopPlugin; afterwards the record's pointers are no longer used.
  void Stop();
  bool loaded() const { return entry_ != nullptr; }
  bool started() const { return started_; }

  // The services record StartPlugin hands over. A test may call its entries
  // as the plug-in does.
  HostServices& services() { return services_; }

  // GetMemoryStats; all zero when there is no plug-in object.
  MemoryStats ReadMemoryStats();

  // Answers: a URL with its own answer gets that one, any other the default.
  void SetRestAnswer(RestAnswer answer);
  void SetRestAnswer(const std::string& url, RestAnswer answer);

  // Delivers an event to the plug-in's active subscription of name (payload in
  // the flat value form). False when the plug-in has not subscribed to it.
  bool DeliverEvent(const std::string& name, const std::array<std::uint8_t, 12>& payload, std::uint32_t word = 0);
  // Runs every scheduled callback once, in the order scheduled; returns how
  // many ran. Callbacks scheduled meanwhile wait for the next run.
  std::size_t RunScheduledCallbacks();

  // Called for every log line as it arrives (outside the host's lock).
  void SetLogSink(std::function<void(const LogLine&)> sink);

  // What the host's entries caught, as "<entry>: <text>", in order.
  std::vector<std::string> EscapedExceptions() const;

  // What the plug-in asked of the host, in order.
  std::vector<LogLine> LogLines() const;
  std::vector<SubscribeCall> SubscribeCalls() const;
  std::vector<UnsubscribeCall> UnsubscribeCalls() const;
  std::vector<SentEvent> SentEvents() const;
  std::vector<ScheduledCallback> ScheduledCallbacks() const;
  std::vector<WaitCall> WaitCalls() const;
  std::vector<RestCall> RestCalls() const;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Call1Calls() const;
  // Event names subscribed and not yet unsubscribed, sorted.
  std::vector<std::string> ActiveSubscriptions() const;
  void ClearRecords();

 private:
  using EntryPoint = PluginEntryPoint;

  // The table handed to the plug-in, with the way back to its host.
  struct Table {
    HostFunctionTable functions;
    PluginHost* owner;
  };

  static PluginHost& Owner(HostFunctionTable* self);
  // Runs body(host) as the entry `entry` of the table `self`: whatever it
  // throws is recorded and goes no further. A null table does nothing.
  template <class Body>
  static void RunEntry(HostFunctionTable* self, const char* entry, Body&& body) noexcept;
  static void VEXA_CDECL OnRequest(HostFunctionTable* self, RestResponseRecord* response,
                                   RestRequestRecord* request) noexcept;
  static void VEXA_CDECL OnCall1(HostFunctionTable* self, std::uint32_t first, std::uint32_t second) noexcept;
  static void VEXA_CDECL OnSendEvent(HostFunctionTable* self, HostEvent* event) noexcept;
  static void VEXA_CDECL OnSubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                     HostEventCallback callback, void* context, std::uint32_t flags) noexcept;
  static void VEXA_CDECL OnUnsubscribe(HostFunctionTable* self, const char* eventName,
                                       std::uint32_t moduleHandle) noexcept;
  static void VEXA_CDECL OnScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                            void* context, double delaySeconds, std::uint32_t last) noexcept;
  static void VEXA_CDECL OnYield(HostFunctionTable* self) noexcept;
  static void VEXA_CDECL OnBeginWait(HostFunctionTable* self, const char* label, std::uint32_t flag) noexcept;
  static void VEXA_CDECL OnEndWait(HostFunctionTable* self) noexcept;
  static void VEXA_CDECL OnWriteLog(HostFunctionTable* self, std::int32_t level, const char* message) noexcept;

  void CloseLibrary();

  void* library_ = nullptr;
  EntryPoint entry_ = nullptr;
  PluginHandshake record_{};
  bool started_ = false;
  Table table_;
  HostServices services_;

  mutable std::mutex mutex_;
  std::function<void(const LogLine&)> logSink_;
  RestAnswer defaultAnswer_;
  std::map<std::string, RestAnswer> answers_;
  std::vector<LogLine> logLines_;
  std::vector<SubscribeCall> subscribeCalls_;
  std::vector<UnsubscribeCall> unsubscribeCalls_;
  std::vector<SentEvent> sentEvents_;
  std::vector<ScheduledCallback> scheduled_;
  std::vector<ScheduledCallback> pendingCallbacks_;
  std::vector<WaitCall> waitCalls_;
  std::vector<RestCall> restCalls_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> call1Calls_;
  std::map<std::string, SubscribeCall> active_;
  std::vector<std::string> escapes_;
};

}  // namespace Vexa::Host
