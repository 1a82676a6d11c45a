// The client's user interface in the end-to-end tests: the plug-in runs
// in-process under the stand-in host (host/PluginHost), and this side speaks
// JSON to it. Routes are called with JSON bodies and answer compact JSON;
// resources and service replies are given as JSON; sent events read back as
// JSON. Everything else is the host's: what was asked of it, its records,
// its hooks (host()).
//
//   AvsClient client;
//   client.ServeResource("/qel-platform-config/v1/namespaces/AccountVerification", R"({"Enabled":true,...})");
//   client.Start();
//   client.ReplyTo("verifyToken", R"({"success":true,"message":"ok","status":200})");
//   RouteReply reply = client.Call(Post("/qel-account-verification/v1/verify", R"({"mediator":"m","token":"t"})"));
//
// Service calls get uuids "uuid-1", "uuid-2", ... in the order they are made.
// A method with a standing reply is answered the next time a waiting route
// yields (or at DeliverQueuedReplies); any call can also be answered by hand
// with Reply. A GET of a path with no resource fails with "Not found", 404.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vexa/abi/http_method.h"
#include "vexa/avs/avs_plugin.h"
#include "vexa/host/testing.h"
#include "vexa/plugin/host_types.h"

namespace Vexa::Client::AVS::Testing {

// One route call as the user interface makes it.
struct RouteCall {
  std::string function;  // the binding table entry called
  std::int32_t method = MethodCode(HttpMethod::Get);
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

// An answer of the service: a payload, or an error text.
struct ServiceReply {
  std::string payload;
  std::string error;
};

class AvsClient {
 public:
  // Attaches the plug-in and runs the handshake; Start starts it.
  AvsClient();

  bool Start() { return host_.Start(); }
  void Stop() { host_.Stop(); }
  // The plug-in object; only while it has not been stopped.
  AVSPlugin& plugin();
  Host::PluginHost& host() { return host_; }

  void ServeResource(const std::string& path, const std::string& json);
  // Sends a resource event for `path` on this thread; false when the plug-in
  // has not subscribed to its event name.
  bool ChangeResource(const std::string& path, PluginResourceEventType type, const std::string& json = {});

  // Every later call of `method` is answered with `payload` (an error) at
  // the next yield.
  void ReplyTo(const std::string& method, const std::string& payload);
  void FailTo(const std::string& method, const std::string& error);
  // Answers the service call with that uuid now, on this thread, whether or
  // not its uuid has gone back yet.
  void Reply(const std::string& uuid, const ServiceReply& reply);
  // Every later uuid request fails at the host with `error`.
  void RefuseServiceCalls(const std::string& error);
  // Delivers the standing answers of the calls made so far; their number.
  std::size_t DeliverQueuedReplies() { return host_.RunYieldTasks(); }
  // Blocks until `count` service calls have been made (or a few seconds
  // passed); the calls so far.
  std::vector<ServiceCall> WaitForServiceCalls(std::size_t count);

  // Calls a route's dispatch entry and reads its answer.
  RouteReply Call(const RouteCall& call);

  void OnNextHostCall(std::function<void()> action) { host_.OnNextHostCall(std::move(action)); }
  void OnNextYield(std::function<void()> action) { host_.OnNextYield(std::move(action)); }
  std::size_t RunTimers() { return host_.RunScheduledCallbacks(); }

  std::vector<ServiceCall> ServiceCalls() const;
  std::vector<SentEvent> SentEvents() const;
  // The data of every is-verified announcement, under the name "OnJsonApiEvent".
  std::vector<std::string> IsVerifiedAnnouncements() const;
  std::vector<std::string> Subscriptions() const { return host_.ActiveSubscriptions(); }
  std::vector<std::string> RequestedUrls() const;
  std::size_t Yields() const { return host_.YieldCount(); }
  void ClearRecords() { host_.ClearRecords(); }

 private:
  Host::PluginHost host_;
};

}  // namespace Vexa::Client::AVS::Testing
