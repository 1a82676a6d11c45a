// AppModule: the base class of a plug-in object, and the runtime that joins it
// to its host.
//
// The entry point creates one object of a class derived from AppModule and runs
// the handshake with it (plugin/plugin_entry.h). The host then starts it with
// its HostServices; from then on every call into the host goes through the
// forwarding operations below, and every host call into the plug-in arrives
// through the PluginInterface, an event delivery, a timer or a function's
// dispatch entry, each of which finds the module through the table of live
// modules (plugin/module_lifetime.h).
//
// What the runtime offers the plug-in, by concern. Each concern is a part of
// its own, with its own lock and state, that AppModule owns and forwards to;
// the template operations are defined in the header named:
//   REST calls to the host     SendRequest, Request<T>, Execute  (plugin/rest_client.h)
//   events and watchers        Subscribe, AddEventHandler, WatchResource<T>,
//                              SendEvent, PublishResource<T>     (plugin/resource_events.h,
//                                                                 the table: plugin/event_table.h)
//   the service proxy          StartServiceProxyRequest<T>, CallServiceProxy<R>,
//                              ServiceProxyRequest<R, T>,
//                              DeserializeResponse<T>            (plugin/service_proxy.h, the
//                                                                 requests: plugin/service_proxy_requests.h)
//   awaiting                   Await<T>, Yield                   (plugin/awaiting.h)
//   timers                     ScheduleCallback                  (plugin/timer_table.h)
//   telemetry                  SendTelemetry                     (plugin/telemetry.cpp)
// The parts reach the host through the small interfaces of
// plugin/host_calls.h; the module's ModuleHost (plugin/module_host.h)
// implements them with the virtual host operations below.
//
//   // inside a route handler
//   auto answer = Await(ServiceProxyRequest<Api::VerifyResponse>("avs.accountverification",
//                                                                "verifyToken", request));
//   if (answer.HasFailure()) ...;
//
// The plug-in starts no threads: everything runs on the host's threads, inside
// its calls. The event table, the service-proxy requests (the module lock) and
// the timer table each have their own lock; no lock is held while the host is
// called, and handlers run outside the locks through shared references.
//
// The virtual operations are declared in the order the host's plug-ins have
// always had them; derived plug-ins override RegisterApi and Start and declare
// their own after Start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/abi/handshake.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/binding/value/property.h"
#include "vexa/log/log.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/event_table.h"
#include "vexa/plugin/host_types.h"
#include "vexa/plugin/module_host.h"
#include "vexa/plugin/plugin_api_version.h"
#include "vexa/plugin/plugin_names.h"
#include "vexa/plugin/runtime_messages.h"
#include "vexa/plugin/service_proxy_requests.h"
#include "vexa/plugin/timer_table.h"
#include "vexa/rest/http_method.h"

namespace Vexa {

class LogTarget;
class RestModule;
class TypeRegistry;
namespace RestClientDetail {
class FlatArguments;
}  // namespace RestClientDetail

class AppModule {
 public:
  // Receives the payload of a resource event (subscribed with flags 0).
  using ResourceHandler = EventTable::ResourceHandler;
  // Receives a service-proxy answer (subscribed with flags 1).
  using ServiceProxyHandler = EventTable::ServiceProxyHandler;
  // Completes one service-proxy request with its answer (see
  // ServiceProxyRequests::Completion: once, unlocked, after the request left
  // the tables).
  using ServiceProxyCompletion = ServiceProxyRequests::Completion;
  // A typed resource watcher: the resource's uri, what happened and its value
  // (an empty T for Delete).
  template <class T>
  using ResourceWatcher = std::function<void(const std::string& uri, PluginResourceEventType type, const T& value)>;

  // Creates the module's REST module with its type registry, Reset at once.
  AppModule();
  AppModule(const AppModule&) = delete;
  AppModule& operator=(const AppModule&) = delete;

  // Counts one subscriber of the event name of a resource path (a text
  // without "/" is taken as the event name itself); the first one installs the
  // resource dispatcher as handler and subscribes with the host.
  virtual void Subscribe(const std::string& path);
  // Drops one subscriber; the last one unsubscribes from the host and
  // removes the handler. Unknown names are ignored.
  virtual void Unsubscribe(const std::string& path);
  // Leaves the process's logger as StartPlugin found it.
  virtual ~AppModule();
  // Marks the module finalizing, unsubscribes every event name that has a
  // handler, completes every service-proxy request still in flight with the
  // failure "Finalizing" (code 0), and clears the event, watcher,
  // service-proxy and timer tables. From then on no request starts, no
  // handler is subscribed and no event is sent.
  virtual void Shutdown();

  // Forward to host function table entries 0 to 8, in that order. Before
  // StartPlugin (no host table yet) they do nothing.
  virtual void HostRequest(RestResponseRecord* response, RestRequestRecord* request);
  // Entry 1 takes two words whose meaning is the host's; this plug-in never calls it.
  virtual void HostCall1(std::uint32_t hostWord0, std::uint32_t hostWord1);
  virtual void HostSendEvent(HostEvent* event);
  virtual void HostSubscribe(const char* eventName, std::uint32_t moduleHandle, HostEventCallback callback,
                             void* context, std::uint32_t flags);
  virtual void HostUnsubscribe(const char* eventName, std::uint32_t moduleHandle);
  virtual void HostScheduleCallback(const char* name, HostTimerCallback callback, void* context, double delaySeconds,
                                    std::uint32_t zero);
  virtual void HostYield();
  // The host may keep `label`'s text until the matching HostEndWait: the
  // caller keeps it alive that long.
  virtual void HostBeginWait(const std::string& label, std::uint32_t flag);
  virtual void HostEndWait();

  // Registers the plug-in's API types and routes; nothing here.
  virtual void RegisterApi();
  // The result of StartPlugin; true here.
  virtual bool Start();

  // --- REST calls to the host (plugin/rest_client.h) -------------------------
  //
  // Each argument is converted to a value and handed over positionally. The
  // failures: code 400 "Request not sent: Error converting parameters for
  // {method} {url}: {error}" when an argument does not convert (nothing is
  // sent); the host's status and "Error response for {method} {url}: {error}"
  // when the host answers with an error text; code 0 "Error converting
  // response for ..." and "Error reading streamed response for ..." when its
  // answer cannot be read as T.

  // Sends the request; `response` stays filled, and the caller calls its
  // release function (when set) once done with it.
  template <class... Args>
  MaybeType<Failure, void> SendRequest(RestResponseRecord& response, HttpMethod method, const std::string& url,
                                       const Args&... arguments);
  // The host's answer converted to T; the answer is released before return.
  template <class T, class... Args>
  MaybeType<Failure, T> Request(HttpMethod method, const std::string& url, const Args&... arguments);
  // The answer's body is ignored; it is released before return.
  template <class... Args>
  MaybeType<Failure, void> Execute(HttpMethod method, const std::string& url, const Args&... arguments);

  // --- Events (plugin/resource_events.h) -------------------------------------

  // Stores the handler of eventName (replacing an earlier one) and subscribes
  // with the host: resource events with flags 0, service-proxy answers with
  // flags 1; the module is the subscription's context. Once the module is
  // finalizing, nothing is stored or subscribed.
  void AddEventHandler(const std::string& eventName, ResourceHandler handler) {
    events_.AddEventHandler(eventName, std::move(handler));
  }
  void AddEventHandler(const std::string& eventName, ServiceProxyHandler handler) {
    events_.AddEventHandler(eventName, std::move(handler));
  }
  // Watches a resource: stores the watcher under `path`, subscribes, GETs the
  // resource and, when that succeeds, calls the watcher at once with Create.
  // Later Create and Update events reach it with their data converted to T
  // (an event whose data does not convert is dropped); Delete with an empty T.
  template <class T>
  void WatchResource(const std::string& path, ResourceWatcher<T> handler);
  // Sends `resource` under the event name of its uri and, when `name` differs,
  // again under `name`. Fails when the resource does not convert, and with
  // "Finalizing" (sending nothing) once the module is finalizing.
  MaybeType<Failure, void> SendEvent(const std::string& name, const Resource& resource, std::uint32_t word) {
    return events_.SendEvent(name, resource, word);
  }
  // Announces `value` as the new state of `path`: an Update sent as
  // "OnJsonApiEvent" (and under the path's own event name). A value that does
  // not convert sends nothing.
  template <class T>
  void PublishResource(const std::string& path, const T& value);
  // The announcement PublishResource makes, converted once and kept, for a
  // value announced again and again; fails when the value does not convert.
  template <class T>
  MaybeType<Failure, PreparedResourceEvent> PrepareResourceUpdate(const std::string& path, const T& value);
  // Sends a prepared announcement as PublishResource sends its own.
  void PublishPrepared(const PreparedResourceEvent& update) {
    (void)events_.SendPrepared(RuntimeMessages::kJsonApiEvent, update, 0);
  }

  // --- The service proxy (plugin/service_proxy.h) ----------------------------

  // Asks the host to call `method` of `service` with `payload` as JSON; the
  // answer, matched by the uuid the host returns, reaches `completion` (also
  // when it arrived before the uuid did). Returns "" when started, else the
  // reason ("Finalizing", the payload's conversion failure or the uuid
  // request's failure); `completion` is then dropped uncalled.
  template <class T>
  std::string StartServiceProxyRequest(const std::string& service, const std::string& method, const T& payload,
                                       ServiceProxyCompletion completion);
  // The answer converted to R (an answer with an error text gives that text as
  // a Failure with code 0). A start failure reaches `done` later, through a
  // zero-delay timer named "service.method", never from inside this call.
  template <class R>
  void CallServiceProxy(const std::string& service, const std::string& method, const BindingProperty& payload,
                        std::function<void(MaybeType<Failure, R>)> done);
  // The same as a future: a start failure is in it at once, as a Failure with
  // code 0 and the reason.
  template <class R, class T>
  std::future<MaybeType<Failure, R>> ServiceProxyRequest(const std::string& service, const std::string& method,
                                                         const T& payload);
  // The answer's payload read as JSON and converted to T; the failure "Failed
  // to deserialize response payload "{payload}" to a {type}" (code 0).
  template <class T>
  MaybeType<Failure, T> DeserializeResponse(const PluginServiceProxyResponse& response) const;

  // --- Awaiting (plugin/awaiting.h) and timers (plugin/timer_table.h) --------

  // The future's value. While it is not ready the thread is handed back to
  // the host: one HostBeginWait labelled "Wait: future<...>", a HostYield per
  // turn, one HostEndWait. A future without state or with a broken promise is
  // a fatal report; the process ends.
  template <class T>
  MaybeType<Failure, T> Await(std::future<MaybeType<Failure, T>> future) {
    return AwaitOnHost(host_, std::move(future));
  }
  // One turn of the host: HostBeginWait("Wait: yield"), HostYield, HostEndWait.
  void Yield() { YieldToHost(host_); }
  // Has the host call `callable` once, at `deadlineNanoseconds` on the steady
  // clock (SteadyNowNanoseconds) or at once when that has passed. A timer that
  // the host delivers after Shutdown or StopPlugin does nothing.
  void ScheduleCallback(const std::string& name, std::function<void()> callable, std::int64_t deadlineNanoseconds) {
    timers_.Schedule(name, std::move(callable), deadlineNanoseconds);
  }
  static std::int64_t SteadyNowNanoseconds() { return TimerTable::SteadyNowNanoseconds(); }

  // --- Telemetry -------------------------------------------------------------

  // POSTs the fields, as one structure, to "/telemetry/v1/events/" followed by
  // the event name; the future is ready on return.
  std::future<MaybeType<Failure, void>> SendTelemetry(
      const std::string& eventName, const std::vector<std::pair<std::string, BindingProperty>>& fields);

  // --- The module's records --------------------------------------------------

  // The registry the module's types, events and functions are registered in.
  TypeRegistry& typeRegistry();
  const TypeRegistry& typeRegistry() const;
  RestModule& restModule() { return *restModule_; }
  // The binding table handed to the host: all zero until the handshake built it.
  const BindingTableSummary& bindingTable() const { return bindingTable_; }

  const PluginApiVersion& hostApiVersion() const { return hostApiVersion_; }
  const PluginNames& names() const { return names_; }
  const std::string& typeNamePrefix() const { return typeNamePrefix_; }
  const std::vector<std::string>& categoryPath() const { return categoryPath_; }
  const std::string& shortName() const { return shortName_; }
  const std::string& userAgent() const { return userAgent_; }
  std::uint32_t moduleHandle() const { return moduleHandle_; }
  HostServices* hostServices() const { return hostServices_; }
  bool finalizing() const { return finalizing_.load(); }

  // The module's parts; the host's deliveries reach them through these.
  EventTable& events() { return events_; }
  ServiceProxyRequests& serviceProxyRequests() { return serviceProxy_; }
  TimerTable& timers() { return timers_; }

  // What the tables hold, for diagnostics and tests.
  std::uint32_t SubscriptionCount(const std::string& eventName) const { return events_.SubscriptionCount(eventName); }
  bool HasEventHandler(const std::string& eventName) const { return events_.HasEventHandler(eventName); }
  bool IsWatching(const std::string& path) const { return events_.IsWatching(path); }
  std::size_t InFlightCount() const { return serviceProxy_.InFlightCount(); }
  bool HasPendingAnswer(const std::string& key) const { return serviceProxy_.HasPendingAnswer(key); }
  std::size_t TimerCount() const { return timers_.Count(); }

 private:
  friend void RunHandshake(AppModule& module, PluginHandshake& record, const char* shortName);
  friend std::uint8_t VEXA_CDECL StartPlugin(AppModule* plugin, HostServices* services) noexcept;
  friend void VEXA_CDECL StopPlugin(AppModule* plugin) noexcept;

  // The module's own table of the host, or null before start.
  HostFunctionTable* HostTable() const;
  // Makes the host the only receiver of the process's log lines, unless a
  // host log target is registered already (by this module or another one).
  void InstallHostLog(HostFunctionTable* host);
  // Undoes InstallHostLog: the module's target goes (no host call is made
  // through it once this returns), and the logger's filter and built-in
  // targets are put back. Nothing when this module installed nothing.
  void RemoveHostLog();

  // REST client pieces that do not depend on the argument types.
  MaybeType<Failure, void> SendFlat(RestResponseRecord& response, HttpMethod method, const std::string& url,
                                    const RestClientDetail::FlatArguments& arguments);
  MaybeType<Failure, BindingProperty> ReadAnswer(const RestResponseRecord& response, HttpMethod method,
                                                 const std::string& url);

  PluginApiVersion hostApiVersion_;
  PluginNames names_;
  std::string typeNamePrefix_;
  std::vector<std::string> categoryPath_;
  HostServices* hostServices_ = nullptr;
  PluginInterface pluginInterface_{};
  // Owns the registry and the records the binding table points to.
  std::unique_ptr<RestModule> restModule_;
  BindingTableSummary bindingTable_{};
  std::uint32_t moduleHandle_ = 0;
  std::string shortName_;
  std::string userAgent_;
  std::unique_ptr<LogTarget> logTarget_;
  // The logger as InstallHostLog found it; set while the module holds a
  // reference on the logger.
  std::optional<LoggerSettings> loggerBeforeStart_;
  std::atomic<bool> finalizing_{false};

  // The parts, built last and destroyed first: they hold references to the
  // records above. `host_` is how each of them calls the host.
  ModuleHost host_;
  EventTable events_;
  ServiceProxyRequests serviceProxy_;
  TimerTable timers_;
};

}  // namespace Vexa

#include "vexa/plugin/resource_events.h"
#include "vexa/plugin/rest_client.h"
#include "vexa/plugin/service_proxy.h"
