// A stand-in for the desktop client that runs the plug-in.
//
// It loads the plug-in's shared library by path (or takes an entry point
// linked into the program, for in-process tests), runs the handshake with a
// chosen API version, starts and stops the plug-in, and implements every
// entry of the host function table the way a client does:
//
// - REST requests are answered inline or as streams (RestAnswer), from
//   answers set per URL, from its resources (GET), and by its service proxy
//   (POST /qel-login/v1/service-proxy-uuid-requests hands out a uuid; the
//   answer follows as "OnServiceProxyUuidEvent", see ServiceProxy);
// - events are delivered to the plug-in's subscriptions, on the caller's
//   thread or on the host's own event threads;
// - scheduled callbacks run on the host's timer thread after their delay;
// - HostYield runs work queued for the next yield, or gives the thread a
//   moment; waits are tracked per thread;
// - the plug-in's REST functions are called through the dispatch entries of
//   its binding table, as the client calls them.
//
// Everything the plug-in asks of the host is recorded, so tests (and the
// development host) can see exactly what crossed the boundary. It talks to
// the plug-in only through the entry point and the records of src/abi.
// Nothing thrown inside one of the host's entries reaches the plug-in: it is
// recorded (EscapedExceptions) and the entry returns.
//
// A test of a plug-in, from load to stop, opens vexa/host/testing.h (the
// testing kit's front header); docs/testing-a-plugin.md shows the common
// cases.
//
// Service calls are held until answered (AnswerServiceProxy, or
// AnswerServiceCall at any moment, even before the uuid returns) unless a
// plan per method or a responder says otherwise. OnNextHostCall and
// OnNextYield run a test's action inside the plug-in's next call to the host
// or its next yield; EveryYield on each one, which is how a test stops the
// plug-in while a route waits. With automatic timers off, RunScheduledCallbacks
// runs the timers by hand, and AdvanceTime those that come due on the host's
// manual clock; RunYieldTasks runs on the test's thread what waits for a
// yield.
//
// Each concern is a part of its own, which PluginHost composes and forwards
// to: PluginLoader (library, handshake, start and stop), RestResponder (REST
// answers and their records, the service proxy), EventRouter (subscriptions,
// resources, event delivery), TimersAndYields (scheduled callbacks, yields,
// waits) and CallRecorder (log lines, sent events, what the entries caught).
// Every record is guarded by its part's lock, so the plug-in may call in from
// any thread; no part holds its lock while it calls the plug-in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexa/abi/handshake.h"
#include "vexa/host/binding_table_reader.h"
#include "vexa/host/call_recorder.h"
#include "vexa/host/event_router.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/function_calls.h"
#include "vexa/host/plugin_loader.h"
#include "vexa/host/resources.h"
#include "vexa/host/rest_answer.h"
#include "vexa/host/rest_responder.h"
#include "vexa/host/served_responses.h"
#include "vexa/host/service_proxy.h"
#include "vexa/host/timers_and_yields.h"

namespace Vexa::Host {

struct HostOptions {
  // Threads that deliver posted events and answers.
  std::size_t eventThreads = 3;
  // Scheduled callbacks run on the timer thread after their delay; when
  // false they wait for RunScheduledCallbacks.
  bool automaticTimers = true;
  // What HostYield gives the thread when no work is queued for it.
  std::chrono::microseconds yieldPause{100};
  // Every yield is recorded in WaitCalls; long waits may want only counts.
  bool recordYields = true;
  // Log lines are kept for LogLines; a busy plug-in may want the sink only.
  bool recordLogLines = true;
  // Sent events are kept for SentEvents; likewise.
  bool recordSentEvents = true;
  // A library loaded stays mapped until the process ends (PluginLoader::Load
  // says why): right for tests, which load and unload again and again under a
  // leak checker; a long-running host that unloads for good may turn it off.
  bool keepLibrariesMapped = true;
  // Each library is loaded from a private copy of its file (PluginLoader), so
  // that a build may overwrite the file and the host load it again.
  bool loadPrivateCopies = false;
};

class PluginHost {
 public:
  static constexpr std::uint32_t kDefaultModuleHandle = 0x5EA1;

  explicit PluginHost(std::uint32_t moduleHandle = kDefaultModuleHandle);
  explicit PluginHost(HostOptions options, std::uint32_t moduleHandle = kDefaultModuleHandle);
  // Stops a plug-in object that was handed out, waits for the host's threads
  // and closes the library.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Opens the library at path and resolves the plug-in's entry point, named
  // after the file ("tmk-be-my-plugin.so" exports load_my_plugin; see
  // EntryPointName). On failure returns false and describes why in *error.
  bool Load(const std::string& path, std::string* error = nullptr);
  // The same with the entry point's name given.
  bool Load(const std::string& path, const std::string& entryPoint, std::string* error = nullptr);
  // Uses an entry point linked into this program instead of a library.
  void Attach(PluginEntryPoint entry);

  // Calls the entry point with a record carrying version; true when the
  // plug-in filled it (an interface and an object came back). The binding
  // table is read then, as the client reads it once at load.
  bool Handshake(HostVersion version) { return loader_.Handshake(version); }
  // The record as the plug-in left it.
  const PluginHandshake& handshake() const { return loader_.handshake(); }
  // The binding table as read at the handshake.
  const BindingTableView& bindingTable() const { return loader_.bindingTable(); }

  // StartPlugin with this host's services; its result.
  bool Start() { return loader_.Start(services_); }
  // StopPlugin; afterwards the record's pointers are no longer used, and the
  // plug-in's pending timers are dropped.
  void Stop();
  // Waits for the host's own threads (event delivery, timers, requests
  // answered later) to finish what they run, and ends them; events and timers
  // are dropped afterwards. A call into the plug-in that began before Stop
  // may still log or send through this host until then, so a program whose
  // callbacks (a log sink, a responder) use objects that go before the host
  // calls this once the plug-in is stopped. The destructor does it too.
  void EndThreads();
  bool loaded() const { return loader_.loaded(); }
  bool started() const { return loader_.started(); }

  // The services record StartPlugin hands over. A test may call its entries
  // as the plug-in does.
  HostServices& services() { return services_; }

  // GetMemoryStats: the plug-in's allocation counters, which are the
  // library's, so they stay readable after Stop. All zero before the first
  // handshake.
  MemoryStats ReadMemoryStats() { return loader_.ReadMemoryStats(); }

  // REST answers: a URL with its own answer gets that one; then the service
  // proxy's route, then a GET of a stored resource; any other the default.
  void SetRestAnswer(RestAnswer answer) { rest_.SetRestAnswer(std::move(answer)); }
  void SetRestAnswer(const std::string& url, RestAnswer answer) { rest_.SetRestAnswer(url, std::move(answer)); }

  // Resources. SetResource stores quietly; ChangeResource stores and
  // announces the change from a host thread; DeleteResource removes and
  // announces. AnnounceResource delivers one resource event on this thread;
  // false when nobody subscribed to the path's event.
  void SetResource(const std::string& path, FlatValue value) { events_.SetResource(path, std::move(value)); }
  void ChangeResource(const std::string& path, FlatValue value, ResourceChange change = ResourceChange::kUpdate) {
    events_.ChangeResource(path, std::move(value), change);
  }
  void DeleteResource(const std::string& path) { events_.DeleteResource(path); }
  // Removes quietly; true when there was one.
  bool EraseResource(const std::string& path) { return events_.EraseResource(path); }
  bool AnnounceResource(const std::string& uri, ResourceChange change, const FlatValue& data) {
    return events_.AnnounceResource(uri, change, data);
  }

  // The service proxy's books and its responder (ServiceProxy).
  ServiceProxy& serviceProxy() { return rest_.serviceProxy(); }
  const ServiceProxy& serviceProxy() const { return rest_.serviceProxy(); }
  // Answers a held request on this thread; false when uuid is not held or
  // nobody subscribed to the answer event.
  bool AnswerServiceProxy(const std::string& uuid, const ServiceProxyAnswer& answer) {
    return rest_.AnswerServiceProxy(uuid, answer);
  }
  // Answers the request of uuid on this thread whether or not it is held
  // (RestResponder::AnswerServiceCall): before its uuid returns, twice, late.
  bool AnswerServiceCall(const std::string& uuid, const ServiceProxyAnswer& answer) {
    return rest_.AnswerServiceCall(uuid, answer);
  }
  // The same from a host thread.
  void PostServiceProxyAnswer(const std::string& uuid, ServiceProxyAnswer answer) {
    rest_.PostServiceProxyAnswer(uuid, std::move(answer));
  }

  // Delivers an event to the plug-in's active subscription of name, on this
  // thread. False when the plug-in has not subscribed to it.
  bool DeliverEvent(const std::string& name, const FlatValue& payload, std::uint32_t word = 0) {
    return events_.DeliverEvent(name, payload, word);
  }
  // The same from a host thread.
  void PostEvent(const std::string& name, FlatValue payload, std::uint32_t word = 0) {
    events_.PostEvent(name, std::move(payload), word);
  }
  // Delivers through a subscription as it was recorded, whether or not it is
  // still active: what a host does that delivers late.
  static void DeliverTo(const SubscribeCall& subscription, const std::string& name, const FlatValue& payload,
                        std::uint32_t word = 0) {
    EventRouter::DeliverTo(subscription, name, payload, word);
  }
  // Waits until every event posted so far has been delivered.
  void DrainEvents() { events_.DrainEvents(); }

  // Runs, in the order scheduled, every callback waiting for this call (with
  // automatic timers off); returns how many ran.
  std::size_t RunScheduledCallbacks() { return time_.RunScheduledCallbacks(); }
  // Moves the host's clock on by elapsed (automatic timers off) and runs the
  // callbacks that come due meanwhile, in the order due; returns how many.
  std::size_t AdvanceTime(std::chrono::duration<double> elapsed) { return time_.AdvanceTime(elapsed); }
  // Runs a callback as it was recorded, whether or not the host still would.
  static void FireTimer(const ScheduledCallback& callback) { TimersAndYields::FireTimer(callback); }
  // Waits until no timer is pending or running; true when none is.
  bool WaitForTimers(std::chrono::milliseconds timeout) { return time_.WaitForTimers(timeout); }

  // Runs task on the thread of the next HostYield (any thread's).
  void PostOnYield(std::function<void()> task) { time_.PostOnYield(std::move(task)); }
  // Runs, on this thread, what waits for a yield (answers planned OnYield
  // included); returns how many ran.
  std::size_t RunYieldTasks() { return time_.RunYieldTasks(); }
  // Runs action once, inside the next HostYield, before anything queued: a
  // test acting while a route waits.
  void OnNextYield(std::function<void()> action) { time_.OnNextYield(std::move(action)); }
  // Runs hook inside every HostYield from now on (none when empty).
  void EveryYield(std::function<void()> hook) { time_.EveryYield(std::move(hook)); }
  // Runs action once, on the thread of the plug-in's next REST request or
  // sent event, before the host handles it: a host that calls back in while
  // it is being called.
  void OnNextHostCall(std::function<void()> action);

  // Calls the plug-in's function of that name through its dispatch entry, on
  // this thread. A name the binding table does not list is answered by the
  // host: failed, "No such function", status 404, nothing called.
  FunctionAnswer CallFunction(const std::string& name, const FunctionRequest& request);
  // The same on a new host thread.
  std::future<FunctionAnswer> CallFunctionAsync(const std::string& name, FunctionRequest request);

  // Called for every log line as it arrives (outside the host's lock).
  void SetLogSink(std::function<void(const LogLine&)> sink) { recorder_.SetLogSink(std::move(sink)); }
  // Called for every event the plug-in sends, on its thread, as it arrives
  // (outside the host's lock). With `wanted`, and sent events not recorded
  // (recordSentEvents off), an event sent while it returns false is not even
  // read: a sink that only passes events on to listeners, when there are any.
  void SetEventSink(std::function<void(const SentEvent&)> sink, std::function<bool()> wanted = {}) {
    recorder_.SetEventSink(std::move(sink), std::move(wanted));
  }

  // What the plug-in asked of the host, in order.
  std::vector<LogLine> LogLines() const { return recorder_.LogLines(); }
  std::vector<SubscribeCall> SubscribeCalls() const { return events_.SubscribeCalls(); }
  std::vector<UnsubscribeCall> UnsubscribeCalls() const { return events_.UnsubscribeCalls(); }
  std::vector<SentEvent> SentEvents() const { return recorder_.SentEvents(); }
  std::vector<ScheduledCallback> ScheduledCallbacks() const { return time_.ScheduledCallbacks(); }
  std::vector<WaitCall> WaitCalls() const { return time_.WaitCalls(); }
  std::vector<RestCall> RestCalls() const { return rest_.RestCalls(); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Call1Calls() const { return recorder_.Call1Calls(); }
  // Event names subscribed and not yet unsubscribed, sorted.
  std::vector<std::string> ActiveSubscriptions() const { return events_.ActiveSubscriptions(); }
  // Labels of waits begun and not ended, over all threads.
  std::vector<std::string> OpenWaits() const { return time_.OpenWaits(); }
  // HostEndWait calls without a wait begun on their thread.
  std::size_t UnmatchedEndWaits() const { return time_.UnmatchedEndWaits(); }
  std::size_t YieldCount() const { return time_.YieldCount(); }
  std::size_t TimersRun() const { return time_.TimersRun(); }
  // What the host's entries caught, as "<entry>: <text>", in order.
  std::vector<std::string> EscapedExceptions() const { return recorder_.EscapedExceptions(); }
  void ClearRecords();

  // The parts, for what the forwarders above do not cover.
  PluginLoader& loader() { return loader_; }
  RestResponder& rest() { return rest_; }
  EventRouter& events() { return events_; }
  TimersAndYields& time() { return time_; }
  CallRecorder& recorder() { return recorder_; }

 private:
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

  void JoinRequestThreads();
  void RunNextHostCall();

  Table hostTable_;
  HostServices services_;
  PluginLoader loader_;
  CallRecorder recorder_;
  EventRouter events_;
  TimersAndYields time_;
  RestResponder rest_;

  // Threads of CallFunctionAsync; each sets its flag when done, and finished
  // ones are joined as new ones start.
  struct RequestThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex hookMutex_;
  std::function<void()> nextHostCall_;
  std::atomic<bool> hostCallHooked_{false};  // nextHostCall_ holds an action
  std::mutex threadsMutex_;
  std::vector<RequestThread> requestThreads_;
};

}  // namespace Vexa::Host
