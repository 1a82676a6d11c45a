/*
 * Keeps a module's event subscriptions, handler records and resource watchers, and moves events
 * both ways across the host boundary. Subscribe counts subscribers per event name and installs one
 * resource handler on the first; Unsubscribe removes it on the last. StoreHandler keeps each
 * record in a shared_ptr under eventsMutex_ and registers one of two static delivery functions
 * with the host; these find the live module from the event's context and pass the event to
 * HandleResourceEvent or HandleServiceProxyEvent, which convert the payload and run the handler
 * outside the lock. DispatchResource then hands a resource to the watcher of its rooted uri, and
 * ShutdownEvents empties all three tables.
 */
#include "plugin/resource_events.h"

#include <cstring>
#include <set>
#include <string_view>
#include <type_traits>
#include <vector>

#include "binding/conversion/host_value_conversion.h"
#include "log/entry_guard.h"
#include "plugin/event_names.h"
#include "plugin/module_lifetime.h"

namespace Vexa {
namespace {

// The subscription flags of resource events and of service-proxy answers;
// each reaches its own delivery function.
constexpr std::uint32_t kResourceEventFlags = 0;
// StoreHandler compares against kResourceEventFlags only, so any other value reaches
// DeliverServiceProxyEvent.
constexpr std::uint32_t kServiceProxyEventFlags = 1;

// A text with no slash is already an event name; a path goes through JsonApiEventName, so paths
// under one event name share one count.
std::string EventNameOf(const std::string& pathOrEventName) {
  if (pathOrEventName.find('/') == std::string::npos) return pathOrEventName;
  return JsonApiEventName(pathOrEventName);
}

// The event holds its payload as raw bytes the size of a HostValue; they are copied into a
// HostValue, which is not destroyed here, and the static_assert stops the build if the sizes
// differ.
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
  // A payload that is not a structure, or any entry without a name or with a non-string value,
  // falls back to the general conversion; out stays untouched because the answer is built apart
  // and moved in only at the end.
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
      // Null data reads as an empty text whatever the count.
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
  // Service-proxy answers try the direct read first; the general conversion is only the fallback.
  if constexpr (std::is_same_v<T, PluginServiceProxyResponse>) {
    if (ReadAnswerTexts(PayloadOf(event), out)) return true;
  }
  BindingResult value = FromHostValue(PayloadOf(event), RuntimeMessages::kResultName);
  if (value.Succeeded()) {
    BindingResult converted = FromValue(out, value.Value(), RuntimeMessages::kResultName, registry);
    if (converted.Succeeded()) return true;
    // When the second step fails its result replaces the first, so the trace reports whichever
    // step failed.
    value = std::move(converted);
  }
  DebugTrace("%s: Couldn't convert payload %s for event %s: %s", shortName.c_str(), StaticType::Name<T>(), event.name,
             value.ErrorMessage().c_str());
  return false;
}

}  // namespace

void AppModule::Subscribe(const std::string& path) {
  // A finalizing module neither counts nor registers new subscriptions.
  if (finalizing()) return;
  const std::string eventName = EventNameOf(path);
  {
    std::lock_guard lock(eventsMutex_);
    // Only the call that takes the count from 0 to 1 goes on to register, so three watchers under
    // one event name register the handler once.
    if (subscriptionCounts_[eventName]++ != 0) return;
  }
  DebugTrace("%s: Subscribing to event: %s", shortName_.c_str(), eventName.c_str());
  // The handler runs the watcher lookup of DispatchResource; StoreHandler takes eventsMutex_
  // itself, so this happens after the lock above is released.
  AddEventHandler(eventName, ResourceHandler([this](const Resource& resource) { DispatchResource(resource); }));
}

void AppModule::Unsubscribe(const std::string& path) {
  const std::string eventName = EventNameOf(path);
  std::shared_ptr<const HandlerRecord> removed;
  {
    std::lock_guard lock(eventsMutex_);
    auto count = subscriptionCounts_.find(eventName);
    // An unknown name, or one still counted, changes nothing; on the last subscriber the record
    // moves into removed and is destroyed at function end, outside the lock.
    if (count == subscriptionCounts_.end()) return;
    if (--count->second != 0) return;
    subscriptionCounts_.erase(count);
    auto handler = eventHandlers_.find(eventName);
    if (handler != eventHandlers_.end()) {
      removed = std::move(handler->second);
      eventHandlers_.erase(handler);
    }
  }
  DebugTrace("%s: Unsubscribing to event: %s", shortName_.c_str(), eventName.c_str());
  HostUnsubscribe(eventName.c_str(), moduleHandle_);
}

void AppModule::AddEventHandler(const std::string& eventName, ResourceHandler handler) {
  StoreHandler(eventName, HandlerRecord{std::move(handler), {}}, kResourceEventFlags);
}

void AppModule::AddEventHandler(const std::string& eventName, ServiceProxyHandler handler) {
  StoreHandler(eventName, HandlerRecord{{}, std::move(handler)}, kServiceProxyEventFlags);
}

void AppModule::StoreHandler(const std::string& eventName, HandlerRecord record, std::uint32_t flags) {
  // While finalizing nothing is stored and the host is not asked to subscribe.
  if (finalizing()) return;
  auto stored = std::make_shared<const HandlerRecord>(std::move(record));
  // The record it replaces is released here, outside the lock; a delivery
  // running it holds a reference of its own.
  std::shared_ptr<const HandlerRecord> previous;
  {
    std::lock_guard lock(eventsMutex_);
    // The slot is created for a new name; an existing name has its record replaced, and
    // HostSubscribe is called again each time.
    std::shared_ptr<const HandlerRecord>& slot = eventHandlers_[eventName];
    previous = std::move(slot);
    slot = std::move(stored);
  }
  // The module itself is the context the host hands back, which the delivery functions resolve
  // through LiveModules::EnterModule.
  HostSubscribe(eventName.c_str(), moduleHandle_,
                flags == kResourceEventFlags ? &AppModule::DeliverResourceEvent : &AppModule::DeliverServiceProxyEvent,
                this, flags);
}

void AppModule::StoreWatcher(const std::string& path, ResourceHandler watcher) {
  auto stored = std::make_shared<const ResourceHandler>(std::move(watcher));
  // previous is declared before the lock guard, so the replaced watcher is destroyed after the
  // lock is released.
  std::shared_ptr<const ResourceHandler> previous;
  std::lock_guard lock(eventsMutex_);
  std::shared_ptr<const ResourceHandler>& slot = watchers_[path];
  previous = std::move(slot);
  slot = std::move(stored);
}

// A copy of the shared_ptr is returned, so the record stays alive while its handler runs outside
// the lock, even if it is replaced or removed meanwhile.
std::shared_ptr<const AppModule::HandlerRecord> AppModule::FindHandler(const char* eventName) const {
  if (eventName == nullptr) return nullptr;
  std::lock_guard lock(eventsMutex_);
  auto found = eventHandlers_.find(std::string_view(eventName));
  return found != eventHandlers_.end() ? found->second : nullptr;
}

void VEXA_CDECL AppModule::DeliverResourceEvent(HostEvent* event) noexcept {
  GuardVoidEntry("resource event delivery", [event] {
    if (event == nullptr) return;
    // A context that is no longer a live module gives an empty call, and the event is dropped.
    const LiveModules::Call call = LiveModules::EnterModule(event->context);
    if (call) call.module()->HandleResourceEvent(*event);
  });
}

void VEXA_CDECL AppModule::DeliverServiceProxyEvent(HostEvent* event) noexcept {
  GuardVoidEntry("service-proxy event delivery", [event] {
    if (event == nullptr) return;
    const LiveModules::Call call = LiveModules::EnterModule(event->context);
    if (call) call.module()->HandleServiceProxyEvent(*event);
  });
}

void AppModule::HandleResourceEvent(const HostEvent& event) {
  const std::shared_ptr<const HandlerRecord> handler = FindHandler(event.name);
  // A name with no record, or with a record of the other kind whose resource handler is empty, is
  // ignored.
  if (handler == nullptr || !handler->resource) return;
  DebugTrace("%s: Handling event %s", shortName_.c_str(), event.name);
  Resource resource;
  if (!ConvertPayload(event, typeRegistry(), shortName_, resource)) return;
  handler->resource(resource);
}

void AppModule::HandleServiceProxyEvent(const HostEvent& event) {
  const std::shared_ptr<const HandlerRecord> handler = FindHandler(event.name);
  if (handler == nullptr || !handler->serviceProxy) return;
  DebugTrace("%s: Handling event %s", shortName_.c_str(), event.name);
  PluginServiceProxyResponse response;
  if (!ConvertPayload(event, typeRegistry(), shortName_, response)) return;
  handler->serviceProxy(response);
}

void AppModule::DispatchResource(const Resource& resource) {
  // Watchers are keyed by rooted path: uri "a/b" is looked up as "/a/b" and an empty uri as "/".
  const bool rooted = !resource.uri.empty() && resource.uri.front() == '/';
  const std::string uri = rooted ? resource.uri : "/" + resource.uri;
  std::shared_ptr<const ResourceHandler> watcher;
  {
    std::lock_guard lock(eventsMutex_);
    auto found = watchers_.find(uri);
    // With no watcher the event is dropped; a found watcher is copied out and called outside the
    // lock.
    if (found == watchers_.end()) return;
    watcher = found->second;
  }
  if (rooted) {
    (*watcher)(resource);
    return;
  }
  // A watcher of an unrooted uri receives a copy carrying the rooted uri; a rooted resource is
  // passed as it is.
  Resource rootedResource = resource;
  rootedResource.uri = uri;
  (*watcher)(rootedResource);
}

MaybeType<Failure, void> AppModule::SendEvent(const std::string& name, const Resource& resource, std::uint32_t word) {
  // A stopping plug-in says nothing more: the host has already taken its
  // subscriptions away, and what shutdown completes (a reply that no route
  // waits for) must not reach the client as news.
  if (finalizing()) return Failure(RuntimeMessages::kFinalizing);
  BindingResult converted = ToValue(resource, typeRegistry());
  if (converted.Failed()) {
    DebugTrace("%s: Couldn't convert resource %s for event uri \"%s\"", shortName_.c_str(),
               converted.ErrorMessage().c_str(), resource.uri.c_str());
    return Failure(converted.ErrorMessage());
  }
  const std::string eventName = JsonApiEventName(resource.uri);
  // The payload made here is destroyed by DestroyOnExit on leaving, after both sends.
  HostValue payload = ToHostValue(converted.Value(), &typeRegistry());
  struct DestroyOnExit {
    HostValue& value;
    ~DestroyOnExit() { DestroyHostValue(value); }
  } destroy{payload};

  // The record is zeroed first and carries no context; its payload field takes the HostValue's
  // bytes.
  HostEvent event{};
  event.name = eventName.c_str();
  std::memcpy(event.payload, &payload, sizeof payload);
  event.word = word;
  event.context = nullptr;
  DebugTrace("%s: Sending event: %s", shortName_.c_str(), eventName.c_str());
  HostSendEvent(&event);
  // When the caller's name differs from the one derived from the uri, the event is sent under
  // both; equal names are sent once.
  if (name != eventName) {
    // The same payload again, whatever the host did with the record.
    event.name = name.c_str();
    std::memcpy(event.payload, &payload, sizeof payload);
    event.word = word;
    event.context = nullptr;
    DebugTrace("%s: Sending event: %s", shortName_.c_str(), name.c_str());
    HostSendEvent(&event);
  }
  return {};
}

// The tables are swapped into locals under the lock, so their handlers and watchers are destroyed
// at function end, after the lock and after every host unsubscribe; the set unsubscribes a name
// both counted and handled once.
void AppModule::ShutdownEvents() {
  std::set<std::string> names;
  std::map<std::string, std::uint32_t, std::less<>> counts;
  std::map<std::string, std::shared_ptr<const HandlerRecord>, std::less<>> handlers;
  std::map<std::string, std::shared_ptr<const ResourceHandler>, std::less<>> watchers;
  {
    std::lock_guard lock(eventsMutex_);
    // Every name with a handler, whether Subscribe counted it or it was added
    // directly (the service-proxy events): the host must not deliver any of
    // them to this module again.
    for (const auto& [name, handler] : eventHandlers_) names.insert(name);
    for (const auto& [name, count] : subscriptionCounts_) names.insert(name);
    counts.swap(subscriptionCounts_);
    handlers.swap(eventHandlers_);
    watchers.swap(watchers_);
  }
  for (const std::string& name : names) HostUnsubscribe(name.c_str(), moduleHandle_);
}

// Names are looked up as given, not through EventNameOf; a name never subscribed or fully
// unsubscribed counts 0.
std::uint32_t AppModule::SubscriptionCount(const std::string& eventName) const {
  std::lock_guard lock(eventsMutex_);
  auto count = subscriptionCounts_.find(eventName);
  return count == subscriptionCounts_.end() ? 0 : count->second;
}

bool AppModule::HasEventHandler(const std::string& eventName) const {
  std::lock_guard lock(eventsMutex_);
  return eventHandlers_.count(eventName) != 0;
}

bool AppModule::IsWatching(const std::string& path) const {
  std::lock_guard lock(eventsMutex_);
  return watchers_.count(path) != 0;
}

}  // namespace Vexa
