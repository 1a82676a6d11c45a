#include "vexa/plugin/event_table.h"

#include <cstring>
#include <set>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/log/entry_guard.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/debug_trace.h"
#include "vexa/plugin/event_names.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/plugin/recording/entry_hooks.h"
#include "vexa/plugin/recording/recording_switch.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {
namespace {

// The subscription flags of resource events and of service-proxy answers;
// each reaches its own delivery function.
constexpr std::uint32_t kResourceEventFlags = 0;
constexpr std::uint32_t kServiceProxyEventFlags = 1;

std::string EventNameOf(const std::string& pathOrEventName) {
  if (pathOrEventName.find('/') == std::string::npos) return pathOrEventName;
  return JsonApiEventName(pathOrEventName);
}

HostValue PayloadOf(const HostEvent& event) noexcept {
  HostValue payload;
  static_assert(sizeof event.payload == sizeof payload);
  std::memcpy(&payload, event.payload, sizeof payload);
  return payload;
}

// The field of a service-proxy answer named `name`, or null.
std::string* AnswerField(PluginServiceProxyResponse& answer, std::string_view name) {
  if (name == "uuid") return &answer.uuid;
  if (name == "serviceName") return &answer.serviceName;
  if (name == "methodName") return &answer.methodName;
  if (name == "payload") return &answer.payload;
  if (name == "status") return &answer.status;
  if (name == "error") return &answer.error;
  return nullptr;
}

// The host's service-proxy answers are structures of named texts: they are
// read straight from the flat value, as the general conversion would read
// them. Anything else (an entry without a name or with another kind of
// value) is left to the general conversion.
bool ReadAnswerTexts(const HostValue& payload, PluginServiceProxyResponse& out) {
  if (payload.kind != static_cast<std::uint32_t>(HostValueKind::Structure)) return false;
  const auto* entries = static_cast<const HostStructureEntry*>(payload.span.data);
  const std::uint32_t count = entries != nullptr ? payload.span.count : 0;
  PluginServiceProxyResponse answer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* name = entries[i].name;
    const HostValue value = ReadEntryValue(entries[i]);
    if (name == nullptr || (value.kind != static_cast<std::uint32_t>(HostValueKind::BorrowedString) &&
                            value.kind != static_cast<std::uint32_t>(HostValueKind::OwnedString)))
      return false;
    // Names the type does not have are left out; a later entry of a name
    // replaces an earlier one.
    if (std::string* field = AnswerField(answer, name)) {
      if (value.span.data == nullptr) {
        field->clear();
      } else {
        field->assign(static_cast<const char*>(value.span.data), value.span.count);
      }
    }
  }
  out = std::move(answer);
  return true;
}

// The event's payload converted to T; false when either step fails.
template <class T>
bool ConvertPayload(const HostEvent& event, const TypeRegistry& registry, const std::string& shortName, T& out) {
  if constexpr (std::is_same_v<T, PluginServiceProxyResponse>) {
    if (ReadAnswerTexts(PayloadOf(event), out)) return true;
  }
  BindingResult value = FromHostValue(PayloadOf(event), RuntimeMessages::kResultName);
  if (value.Succeeded()) {
    BindingResult converted = FromValue(out, value.Value(), RuntimeMessages::kResultName, registry);
    if (converted.Succeeded()) return true;
    value = std::move(converted);
  }
  DebugTrace("%s: Couldn't convert payload %s for event %s: %s", shortName.c_str(), StaticType::Name<T>(), event.name,
             value.ErrorMessage().c_str());
  return false;
}

// Stores `value` under `key`, replacing what was there. What it replaces is
// released after the lock, outside it: a delivery running it holds a
// reference of its own.
template <class Map, class Value>
void StoreShared(std::mutex& mutex, Map& map, const std::string& key, std::shared_ptr<const Value> value) {
  std::shared_ptr<const Value> previous;
  std::lock_guard lock(mutex);
  std::shared_ptr<const Value>& slot = map[key];
  previous = std::move(slot);
  slot = std::move(value);
}

}  // namespace

void EventTable::Subscribe(const std::string& path) {
  if (finalizing()) return;
  const std::string eventName = EventNameOf(path);
  {
    std::lock_guard lock(mutex_);
    if (subscriptionCounts_[eventName]++ != 0) return;
  }
  DebugTrace("%s: Subscribing to event: %s", shortName_.c_str(), eventName.c_str());
  AddEventHandler(eventName, ResourceHandler([this](const Resource& resource) { DispatchResource(resource); }));
}

void EventTable::Unsubscribe(const std::string& path) {
  const std::string eventName = EventNameOf(path);
  std::shared_ptr<const HandlerRecord> removed;
  {
    std::lock_guard lock(mutex_);
    auto count = subscriptionCounts_.find(eventName);
    if (count == subscriptionCounts_.end()) return;
    if (--count->second != 0) return;
    subscriptionCounts_.erase(count);
    auto handler = handlers_.find(eventName);
    if (handler != handlers_.end()) {
      removed = std::move(handler->second);
      handlers_.erase(handler);
    }
  }
  DebugTrace("%s: Unsubscribing to event: %s", shortName_.c_str(), eventName.c_str());
  host_.Unsubscribe(eventName.c_str());
}

void EventTable::AddEventHandler(const std::string& eventName, ResourceHandler handler) {
  StoreHandler(eventName, HandlerRecord{std::move(handler), {}}, kResourceEventFlags);
}

void EventTable::AddEventHandler(const std::string& eventName, ServiceProxyHandler handler) {
  StoreHandler(eventName, HandlerRecord{{}, std::move(handler)}, kServiceProxyEventFlags);
}

void EventTable::StoreHandler(const std::string& eventName, HandlerRecord record, std::uint32_t flags) {
  if (finalizing()) return;
  StoreShared(mutex_, handlers_, eventName, std::make_shared<const HandlerRecord>(std::move(record)));
  host_.Subscribe(
      eventName.c_str(),
      flags == kResourceEventFlags ? &EventTable::DeliverResourceEvent : &EventTable::DeliverServiceProxyEvent, flags);
}

void EventTable::StoreWatcher(const std::string& path, ResourceHandler watcher) {
  StoreShared(mutex_, watchers_, path, std::make_shared<const ResourceHandler>(std::move(watcher)));
}

std::shared_ptr<const EventTable::HandlerRecord> EventTable::FindHandler(const char* eventName) const {
  if (eventName == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = handlers_.find(std::string_view(eventName));
  return found != handlers_.end() ? found->second : nullptr;
}

void VEXA_CDECL EventTable::DeliverResourceEvent(HostEvent* event) noexcept {
  constexpr auto run = [](HostEvent* delivered) noexcept {
    Deliver("resource event delivery", delivered, &HandlerRecord::resource);
  };
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedEvent(*recorder, run, event);
  run(event);
}

void VEXA_CDECL EventTable::DeliverServiceProxyEvent(HostEvent* event) noexcept {
  constexpr auto run = [](HostEvent* delivered) noexcept {
    Deliver("service-proxy event delivery", delivered, &HandlerRecord::serviceProxy);
  };
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedEvent(*recorder, run, event);
  run(event);
}

template <class Payload>
void EventTable::Deliver(const char* entryName, HostEvent* event, Handler<Payload> HandlerRecord::*slot) noexcept {
  GuardVoidEntry(entryName, [event, slot] {
    if (event == nullptr) return;
    const LiveModules::Call call = LiveModules::EnterModule(event->context);
    if (call) call.module()->events().Handle(*event, slot);
  });
}

template <class Payload>
void EventTable::Handle(const HostEvent& event, Handler<Payload> HandlerRecord::*slot) {
  const std::shared_ptr<const HandlerRecord> handler = FindHandler(event.name);
  if (handler == nullptr || !((*handler).*slot)) return;
  DebugTrace("%s: Handling event %s", shortName_.c_str(), event.name);
  Payload payload;
  if (!ConvertPayload(event, registry_, shortName_, payload)) return;
  ((*handler).*slot)(payload);
}

void EventTable::DispatchResource(const Resource& resource) {
  const bool rooted = !resource.uri.empty() && resource.uri.front() == '/';
  const std::string uri = rooted ? resource.uri : "/" + resource.uri;
  std::shared_ptr<const ResourceHandler> watcher;
  {
    std::lock_guard lock(mutex_);
    auto found = watchers_.find(uri);
    if (found == watchers_.end()) return;
    watcher = found->second;
  }
  if (rooted) {
    (*watcher)(resource);
    return;
  }
  Resource rootedResource = resource;
  rootedResource.uri = uri;
  (*watcher)(rootedResource);
}

MaybeType<Failure, void> EventTable::SendEvent(const std::string& name, const Resource& resource, std::uint32_t word) {
  // A stopping plug-in says nothing more: the host has already taken its
  // subscriptions away, and what shutdown completes (a reply that no route
  // waits for) must not reach the client as news.
  if (finalizing()) return Failure(RuntimeMessages::kFinalizing);
  MaybeType<Failure, PreparedResourceEvent> prepared = PrepareEvent(resource);
  if (prepared.HasFailure()) return prepared.GetFailure();
  return SendPrepared(name, prepared.Value(), word);
}

MaybeType<Failure, PreparedResourceEvent> EventTable::PrepareEvent(const std::string& uri,
                                                                   PluginResourceEventType eventType,
                                                                   const BindingProperty& data) const {
  // The members of a PluginResourceEvent (plugin/host_builtins.cpp) in name
  // order, as its conversion would give them, without copying `data` into a
  // converted resource first. An event type the registry cannot name goes
  // the general way.
  const char* typeName =
      registry_.EnumeratorName(StaticType::Identifier<PluginResourceEventType>(), static_cast<std::int32_t>(eventType));
  if (typeName == nullptr) {
    Resource resource;
    resource.uri = uri;
    resource.eventType = eventType;
    resource.data = data;
    return PrepareEvent(resource);
  }
  const HostMember members[] = {{"data", {}, &data}, {"eventType", typeName}, {"uri", uri}};
  return PreparedResourceEvent{JsonApiEventName(uri), ToHostStructureBlock(members, &registry_)};
}

MaybeType<Failure, PreparedResourceEvent> EventTable::PrepareEvent(const Resource& resource) const {
  BindingResult converted = ToValue(resource, registry_);
  if (converted.Failed()) {
    DebugTrace("%s: Couldn't convert resource %s for event uri \"%s\"", shortName_.c_str(),
               converted.ErrorMessage().c_str(), resource.uri.c_str());
    return Failure(converted.ErrorMessage());
  }
  return PreparedResourceEvent{JsonApiEventName(resource.uri), ToHostValueBlock(converted.Value(), &registry_)};
}

MaybeType<Failure, void> EventTable::SendPrepared(const std::string& name, const PreparedResourceEvent& prepared,
                                                  std::uint32_t word) {
  if (finalizing()) return Failure(RuntimeMessages::kFinalizing);
  const HostValue& payload = prepared.payload.value();
  // Each send fills the whole record again, whatever the host did with it.
  const auto send = [&](const std::string& to) {
    HostEvent event{};
    event.name = to.c_str();
    std::memcpy(event.payload, &payload, sizeof payload);
    event.word = word;
    event.context = nullptr;
    DebugTrace("%s: Sending event: %s", shortName_.c_str(), to.c_str());
    host_.SendEvent(&event);
  };
  send(prepared.eventName);
  if (name != prepared.eventName) send(name);
  return {};
}

void EventTable::Shutdown() {
  std::set<std::string> names;
  std::map<std::string, std::uint32_t, std::less<>> counts;
  std::map<std::string, std::shared_ptr<const HandlerRecord>, std::less<>> handlers;
  std::map<std::string, std::shared_ptr<const ResourceHandler>, std::less<>> watchers;
  {
    std::lock_guard lock(mutex_);
    // Every name with a handler, whether Subscribe counted it or it was added
    // directly (the service-proxy events): the host must not deliver any of
    // them to this module again.
    for (const auto& [name, handler] : handlers_) names.insert(name);
    for (const auto& [name, count] : subscriptionCounts_) names.insert(name);
    counts.swap(subscriptionCounts_);
    handlers.swap(handlers_);
    watchers.swap(watchers_);
  }
  for (const std::string& name : names) host_.Unsubscribe(name.c_str());
}

std::uint32_t EventTable::SubscriptionCount(const std::string& eventName) const {
  std::lock_guard lock(mutex_);
  auto count = subscriptionCounts_.find(eventName);
  return count == subscriptionCounts_.end() ? 0 : count->second;
}

bool EventTable::HasEventHandler(const std::string& eventName) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(eventName) != 0;
}

bool EventTable::IsWatching(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return watchers_.count(path) != 0;
}

}  // namespace Vexa
