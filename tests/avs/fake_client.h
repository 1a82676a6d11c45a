// The desktop client as the plug-in meets it, in-process: the host's function
// table (REST answers, resources by path, the service proxy, events, timers,
// waits) and the client's user interface calling the plug-in's routes through
// the binding table's dispatch entries.
//
//   FakeClient client;
//   client.ServeResource("/qel-platform-config/v1/namespaces/AccountVerification", R"({"Enabled":true,...})");
//   client.Start();
//   client.ReplyTo("verifyToken", R"({"success":true,"message":"ok","status":200})");
//   RouteReply reply = client.Call(Post("/qel-account-verification/v1/verify", R"({"mediator":"m","token":"t"})"));
//
// Service calls get uuids "uuid-1", "uuid-2", ... in the order they are made.
// A method with a standing reply is answered the next time a waiting route
// yields (or at DeliverQueuedReplies); any call can also be answered by hand
// with Reply. Everything the plug-in asks of the host is recorded. The
// records are guarded by one lock, never held while the plug-in is called, so
// routes may run on several threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "abi/handshake.h"
#include "avs/avs_plugin.h"
#include "binding/types/type_registry.h"
#include "plugin/host_types.h"

namespace Vexa::Client::AVS::Testing {

// One route call as the user interface makes it.
struct RouteCall {
  std::string function;  // the binding table entry called
  std::int32_t method = 2;
  std::string path;
  std::optional<std::string> contentType;
  std::optional<std::string> body;
};

// The function of the route with that path ("" for none of the six).
std::string FunctionOf(const std::string& path);
// GET of a route, through the function of that route.
RouteCall Get(const std::string& path);
// POST of a route with a JSON body (none when `json` is empty), through the
// function of that route.
RouteCall Post(const std::string& path, const std::string& json = {});

// What a route answered.
struct RouteReply {
  bool failed = false;
  std::string error;
  std::int32_t status = 0;
  std::string value;  // compact JSON, fields in name order; "" when none
};

struct ServiceCall {
  std::string uuid;
  std::string service;
  std::string method;
  std::string payload;  // the JSON text as sent
};

// An event the plug-in sent, its payload as compact JSON.
struct SentEvent {
  std::string name;
  std::string json;
};

// A standing answer of the service: a payload, or an error text.
struct ServiceReply {
  std::string payload;
  std::string error;
};

class FakeClient {
 public:
  // Creates the plug-in and runs the handshake; Start starts it.
  FakeClient();
  // Stops the plug-in if it is still running.
  ~FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  bool Start();
  void Stop();
  // The plug-in object; only while it has not been stopped.
  AVSPlugin& plugin() { return *plugin_; }

  // Resources: GET of a path answers its JSON; a path without one fails
  // with "Not found" and status 404.
  void ServeResource(const std::string& path, const std::string& json);
  // Sends a resource event for `path`, as the host does when the resource
  // changes; false when the plug-in has not subscribed to its event name.
  bool ChangeResource(const std::string& path, PluginResourceEventType type, const std::string& json = {});

  // Every later call of `method` is answered with `reply`.
  void ReplyTo(const std::string& method, const std::string& payload);
  void FailTo(const std::string& method, const std::string& error);
  // Answers the service call with that uuid now, on this thread.
  void Reply(const std::string& uuid, const ServiceReply& reply);
  // Every later uuid request fails at the host with `error` and `status`.
  void RefuseServiceCalls(const std::string& error, std::int32_t status);
  // Delivers the standing answers of the calls made so far; their number.
  std::size_t DeliverQueuedReplies();
  // Blocks until `count` service calls have been made (or a few seconds
  // passed); the calls so far.
  std::vector<ServiceCall> WaitForServiceCalls(std::size_t count);

  // Calls a route's dispatch entry and reads its answer.
  RouteReply Call(const RouteCall& call);

  // Runs `action` once, on the thread of the plug-in's next REST request or
  // sent event, before the host handles it (a host that calls back in while
  // it is being called).
  void OnNextHostCall(std::function<void()> action);
  // Runs `action` once, inside the next HostYield of a waiting route.
  void OnNextYield(std::function<void()> action);
  // Runs the timers scheduled so far; how many ran.
  std::size_t RunTimers();

  std::vector<ServiceCall> ServiceCalls() const;
  std::vector<SentEvent> SentEvents() const;
  // The data of every is-verified announcement, under the name "OnJsonApiEvent".
  std::vector<std::string> IsVerifiedAnnouncements() const;
  std::vector<std::string> Subscriptions() const;
  std::vector<std::string> RequestedUrls() const;
  std::size_t Yields() const;
  void ClearRecords();

 private:
  struct Subscription {
    HostEventCallback callback = nullptr;
    void* context = nullptr;
  };
  struct Timer {
    HostTimerCallback callback = nullptr;
    void* context = nullptr;
  };

  // The table handed to the plug-in, with the way back to its client.
  struct Table {
    HostFunctionTable functions{};
    FakeClient* owner = nullptr;
  };

  static FakeClient& From(HostFunctionTable* self);
  static void VEXA_CDECL OnRequest(HostFunctionTable* self, RestResponseRecord* response, RestRequestRecord* request);
  static void VEXA_CDECL OnCall1(HostFunctionTable*, std::uint32_t, std::uint32_t) {}
  static void VEXA_CDECL OnSendEvent(HostFunctionTable* self, HostEvent* event);
  static void VEXA_CDECL OnSubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle,
                                     HostEventCallback callback, void* context, std::uint32_t flags);
  static void VEXA_CDECL OnUnsubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t moduleHandle);
  static void VEXA_CDECL OnScheduleCallback(HostFunctionTable* self, const char* name, HostTimerCallback callback,
                                            void* context, double delaySeconds, std::uint32_t zero);
  static void VEXA_CDECL OnYield(HostFunctionTable* self);
  static void VEXA_CDECL OnBeginWait(HostFunctionTable*, const char*, std::uint32_t) {}
  static void VEXA_CDECL OnEndWait(HostFunctionTable*) {}
  static void VEXA_CDECL OnWriteLog(HostFunctionTable*, std::int32_t, const char*) {}

  // Takes the armed action out of `slot` and runs it.
  void RunOnce(std::function<void()>& slot);
  void AnswerRequest(RestResponseRecord& response, const RestRequestRecord& request);
  bool DeliverEvent(const std::string& name, const BindingProperty& payload);
  const BindingFunctionEntry* FindFunction(const std::string& name) const;

  Table table_;
  // Describes the host's records and the API types to convert what the host
  // sends; the plug-in's own registry goes with the plug-in.
  TypeRegistry registry_;
  HostServices services_{};
  PluginHandshake handshake_{};
  AVSPlugin* plugin_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> resources_;
  std::map<std::string, Subscription> subscriptions_;
  std::map<std::string, ServiceReply> standingReplies_;
  std::vector<std::pair<std::string, ServiceReply>> queuedReplies_;
  std::optional<std::pair<std::string, std::int32_t>> refusal_;
  std::function<void()> reentry_;
  std::function<void()> yieldAction_;
  std::vector<ServiceCall> serviceCalls_;
  std::vector<SentEvent> sentEvents_;
  std::vector<Timer> timers_;
  std::vector<std::string> requestedUrls_;
  // Never reset: a uuid is not handed out twice.
  std::uint64_t uuidsIssued_ = 0;
  std::size_t yields_ = 0;
};

}  // namespace Vexa::Client::AVS::Testing
