// How the stand-in host delivers events: resource changes, service-proxy
// answers and any event a test names, on the caller's thread or its own.
#include <utility>

#include "host/event_payload.h"
#include "host/plugin_host.h"
#include "host/worker_pool.h"

namespace Vexa::Host {

// The payload is written into a local store, so the event's payload and name are valid only while
// the callback runs; a subscription without a callback delivers nothing.
void PluginHost::DeliverTo(const SubscribeCall& subscription, const std::string& name, const FlatValue& payload,
                           std::uint32_t word) {
  if (subscription.callback == nullptr) return;
  FlatValueStore store;
  HostEvent event{};
  event.name = name.c_str();
  SetEventPayload(event, store.Write(payload));
  event.word = word;
  event.context = subscription.context;
  subscription.callback(&event);
}

bool PluginHost::DeliverEvent(const std::string& name, const FlatValue& payload, std::uint32_t word) {
  SubscribeCall subscription;
  {
    // The subscription is copied under the lock and the callback runs after it is released, so a
    // callback may subscribe or deliver events itself without blocking on mutex_.
    std::lock_guard lock(mutex_);
    auto found = active_.find(name);
    // False when no one subscribed under this name or the subscription's callback is null.
    if (found == active_.end()) return false;
    subscription = found->second;
  }
  if (subscription.callback == nullptr) return false;
  DeliverTo(subscription, name, payload, word);
  return true;
}

void PluginHost::PostEvent(const std::string& name, FlatValue payload, std::uint32_t word) {
  // Name and payload are captured by value because the delivery runs from the event queue, after
  // this call has returned.
  events_->Post([this, name, payload = std::move(payload), word] { DeliverEvent(name, payload, word); });
}

void PluginHost::DrainEvents() { events_->Drain(); }

void PluginHost::SetResource(const std::string& path, FlatValue value) { resources_.Set(path, std::move(value)); }

void PluginHost::ChangeResource(const std::string& path, FlatValue value, ResourceChange change) {
  // value is copied here because it is moved into the posted announcement next; the resource
  // changes at once and the announcement follows from the queue.
  resources_.Set(path, value);
  events_->Post([this, path, value = std::move(value), change] { AnnounceResource(path, change, value); });
}

void PluginHost::DeleteResource(const std::string& path) {
  resources_.Erase(path);
  // The deletion is announced with an Empty payload.
  events_->Post([this, path] { AnnounceResource(path, ResourceChange::kDelete, FlatValue()); });
}

// Removes without any announcement, unlike DeleteResource.
bool PluginHost::EraseResource(const std::string& path) { return resources_.Erase(path); }

bool PluginHost::AnnounceResource(const std::string& uri, ResourceChange change, const FlatValue& data) {
  return DeliverEvent(ResourceEventName(uri), ResourceEventPayload(uri, change, data));
}

bool PluginHost::DeliverServiceProxyAnswer(const ServiceProxyCall& call, const ServiceProxyAnswer& answer) {
  return DeliverEvent(kServiceProxyUuidEvent, ServiceProxyEventPayload(call, answer));
}

bool PluginHost::AnswerServiceProxy(const std::string& uuid, const ServiceProxyAnswer& answer) {
  std::optional<ServiceProxyCall> call = serviceProxy_.TakeHeld(uuid);
  // False when no call is held under uuid or when no one receives the answer.
  return call && DeliverServiceProxyAnswer(*call, answer);
}

void PluginHost::PostServiceProxyAnswer(const std::string& uuid, ServiceProxyAnswer answer) {
  events_->Post([this, uuid, answer = std::move(answer)] { AnswerServiceProxy(uuid, answer); });
}

}  // namespace Vexa::Host
