// The plug-in's subscriptions, the host's resources, and the delivery of
// events to the plug-in, on the caller's thread or the host's event threads.
//
// A resource change of /qel-login/v1/session reaches the subscription of
// "OnJsonApiEvent_qel-login_v1_session" (see resources.h); a GET of a stored
// resource is answered with its value (RestResponder asks ResourceAt).
//
//   EventRouter events(3);
//   events.Subscribe({"OnSomething", handle, callback, context, 0});
//   events.DeliverEvent("OnSomething", FlatValue::Text("now"));   // true
//   events.PostEvent("OnSomething", FlatValue::Text("later"));
//   events.DrainEvents();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexa/abi/host_table.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/resources.h"

namespace Vexa::Host {

class WorkerPool;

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

class EventRouter {
 public:
  explicit EventRouter(std::size_t eventThreads);
  ~EventRouter();
  EventRouter(const EventRouter&) = delete;
  EventRouter& operator=(const EventRouter&) = delete;

  // The plug-in's requests, as the host's entries receive them. A later
  // subscription of a name replaces the earlier one.
  void Subscribe(SubscribeCall call);
  void Unsubscribe(UnsubscribeCall call);

  // Delivers to the active subscription of name, on this thread; false when
  // there is none.
  bool DeliverEvent(const std::string& name, const FlatValue& payload, std::uint32_t word = 0);
  // The same with the payload in its flat form already, lent for the call.
  bool DeliverRecord(const std::string& name, const HostValue& payload, std::uint32_t word = 0);
  // The same from a host thread.
  void PostEvent(const std::string& name, FlatValue payload, std::uint32_t word = 0);
  // Delivers through a subscription as it was recorded, active or not.
  static void DeliverTo(const SubscribeCall& subscription, const std::string& name, const FlatValue& payload,
                        std::uint32_t word = 0);
  // Runs task on a host thread.
  void Post(std::function<void()> task);
  // Waits until every task posted so far has run.
  void DrainEvents();
  // Ends the host threads; nothing posted runs afterwards.
  void Shutdown();

  void SetResource(const std::string& path, FlatValue value);
  void ChangeResource(const std::string& path, FlatValue value, ResourceChange change);
  void DeleteResource(const std::string& path);
  bool EraseResource(const std::string& path);
  bool AnnounceResource(const std::string& uri, ResourceChange change, const FlatValue& data);
  std::optional<FlatValue> ResourceAt(const std::string& path) const;

  std::vector<SubscribeCall> SubscribeCalls() const;
  std::vector<UnsubscribeCall> UnsubscribeCalls() const;
  // Event names subscribed and not yet unsubscribed, sorted.
  std::vector<std::string> ActiveSubscriptions() const;
  // The active subscription of name; none when there is none.
  std::optional<SubscribeCall> ActiveSubscription(const std::string& name) const;
  void Clear();

 private:
  // Hands the plug-in one event through subscription's callback, when set.
  static void Send(const SubscribeCall& subscription, const std::string& name, const HostValue& payload,
                   std::uint32_t word);

  ResourceStore resources_;
  mutable std::mutex mutex_;
  std::vector<SubscribeCall> subscribeCalls_;
  std::vector<UnsubscribeCall> unsubscribeCalls_;
  std::map<std::string, SubscribeCall> active_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace Vexa::Host
