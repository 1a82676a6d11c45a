/*
 * Routes events from the host to the plug-in and keeps the host's resources. Subscribe and
 * Unsubscribe log every call and keep `active_`, which maps each event name to its latest
 * subscription, all under one mutex. Delivery looks up the name under that lock, copies out only
 * the callback and context, and calls the callback after the lock is released, with a HostEvent
 * built on the stack. PostEvent and the resource changes queue their delivery on the worker pool;
 * after Shutdown, Post and DrainEvents do nothing. Resources live in a ResourceStore and are
 * announced to subscribers under the name ResourceEventName gives.
 */
#include "vexa/host/event_router.h"

#include <utility>

#include "vexa/host/event_payload.h"
#include "vexa/host/worker_pool.h"

namespace Vexa::Host {

EventRouter::EventRouter(std::size_t eventThreads) : pool_(std::make_unique<WorkerPool>(eventThreads)) {}

EventRouter::~EventRouter() = default;

void EventRouter::Subscribe(SubscribeCall call) {
  std::lock_guard lock(mutex_);
  // Copied into the map before it is moved into the log; a second Subscribe of the same name
  // overwrites the map entry but adds a second log entry.
  active_[call.eventName] = call;
  subscribeCalls_.push_back(std::move(call));
}

void EventRouter::Unsubscribe(UnsubscribeCall call) {
  std::lock_guard lock(mutex_);
  // The entry is erased by name whatever the module handle. Unsubscribing a name that is not
  // active leaves the map unchanged but is still logged.
  active_.erase(call.eventName);
  unsubscribeCalls_.push_back(std::move(call));
}

void EventRouter::Send(const SubscribeCall& subscription, const std::string& name, const HostValue& payload,
                       std::uint32_t word) {
  if (subscription.callback == nullptr) return;
  HostEvent event{};
  // Points into `name`, and `event` lives only until the callback returns, so the plug-in must not
  // keep either pointer past the call.
  event.name = name.c_str();
  SetEventPayload(event, payload);
  event.word = word;
  event.context = subscription.context;
  subscription.callback(&event);
}

void EventRouter::DeliverTo(const SubscribeCall& subscription, const std::string& name, const FlatValue& payload,
                            std::uint32_t word) {
  // The payload outlives the call, which is all the plug-in may read it for.
  FlatValueStore store;
  Send(subscription, name, store.Lend(payload), word);
}

bool EventRouter::DeliverEvent(const std::string& name, const FlatValue& payload, std::uint32_t word) {
  FlatValueStore store;
  return DeliverRecord(name, store.Lend(payload), word);
}

bool EventRouter::DeliverRecord(const std::string& name, const HostValue& payload, std::uint32_t word) {
  // Only what delivery uses is taken out of the table: not the name again.
  SubscribeCall subscription;
  {
    std::lock_guard lock(mutex_);
    auto found = active_.find(name);
    if (found == active_.end()) return false;
    subscription.callback = found->second.callback;
    subscription.context = found->second.context;
  }
  // A subscription recorded with a null callback counts as not delivered.
  if (subscription.callback == nullptr) return false;
  Send(subscription, name, payload, word);
  return true;
}

void EventRouter::PostEvent(const std::string& name, FlatValue payload, std::uint32_t word) {
  // The name and payload are captured by value, because the caller's copies may be gone by the
  // time a pool thread runs the task.
  Post([this, name, payload = std::move(payload), word] { DeliverEvent(name, payload, word); });
}

void EventRouter::Post(std::function<void()> task) {
  // After Shutdown `pool_` is null, so the task is dropped without running.
  if (pool_) pool_->Post(std::move(task));
}

void EventRouter::DrainEvents() {
  if (pool_) pool_->Drain();
}

void EventRouter::Shutdown() { pool_.reset(); }

void EventRouter::SetResource(const std::string& path, FlatValue value) { resources_.Set(path, std::move(value)); }

void EventRouter::ChangeResource(const std::string& path, FlatValue value, ResourceChange change) {
  // The store changes at once and subscribers hear of it later on a pool thread. A GET in between
  // already sees the new value.
  resources_.Set(path, value);
  Post([this, path, value = std::move(value), change] { AnnounceResource(path, change, value); });
}

void EventRouter::DeleteResource(const std::string& path) {
  resources_.Erase(path);
  // A delete is announced with an empty FlatValue as its data.
  Post([this, path] { AnnounceResource(path, ResourceChange::kDelete, FlatValue()); });
}

// Removes the value without announcing anything, unlike DeleteResource.
bool EventRouter::EraseResource(const std::string& path) { return resources_.Erase(path); }

bool EventRouter::AnnounceResource(const std::string& uri, ResourceChange change, const FlatValue& data) {
  // Delivered on the calling thread with word 0; false when nothing subscribes to the resource's
  // event name.
  return DeliverEvent(ResourceEventName(uri), ResourceEventPayload(uri, change, data));
}

std::optional<FlatValue> EventRouter::ResourceAt(const std::string& path) const { return resources_.Get(path); }

std::vector<SubscribeCall> EventRouter::SubscribeCalls() const {
  std::lock_guard lock(mutex_);
  return subscribeCalls_;
}

std::vector<UnsubscribeCall> EventRouter::UnsubscribeCalls() const {
  std::lock_guard lock(mutex_);
  return unsubscribeCalls_;
}

std::vector<std::string> EventRouter::ActiveSubscriptions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  // `active_` is a std::map, so the names come out sorted.
  for (const auto& [name, subscription] : active_) names.push_back(name);
  return names;
}

std::optional<SubscribeCall> EventRouter::ActiveSubscription(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = active_.find(name);
  if (found == active_.end()) return std::nullopt;
  return found->second;
}

// Only the call logs are emptied; active subscriptions stay, so delivery keeps working.
void EventRouter::Clear() {
  std::lock_guard lock(mutex_);
  subscribeCalls_.clear();
  unsubscribeCalls_.clear();
}

}  // namespace Vexa::Host
