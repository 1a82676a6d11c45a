/*
 * Turns hub messages into JSON text and hands them to the listeners that still exist. Add
 * registers a weakly held listener and marks the hub wanted. Publish prunes expired listeners and
 * locks the live ones under the mutex, then delivers outside it. The text is built once and shared
 * by every listener. ListenerCount prunes the same way before counting.
 */
#include "tools/devhost/event_hub.h"

#include <algorithm>

#include "tools/devhost/json_value.h"

namespace Vexa::Devhost {

using Host::FlatValue;

std::string MessageText(const HubMessage& message) {
  std::string text = "{\"name\":" + JsonString(message.name);
  text += ",\"uri\":" + JsonString(message.uri);
  text += ",\"eventType\":" + JsonString(message.eventType);
  text += ",\"data\":" + ToJsonText(message.data);
  text += ",\"source\":" + JsonString(message.source);
  return text + "}";
}

std::string EventTypeText(const FlatValue& eventType) {
  if (eventType.kind() == FlatValue::Kind::Text) return eventType.text();
  std::uint64_t number = 0;
  // A value that is neither text nor an unsigned number gives "".
  if (!eventType.AsUnsigned(number)) return "";
  static constexpr const char* kNames[] = {"Create", "Update", "Delete"};
  // Codes 0, 1 and 2 map to Create, Update and Delete; 7, for example, gives "7".
  return number < 3 ? kNames[number] : std::to_string(number);
}

void EventHub::Add(std::weak_ptr<EventListener> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
  wanted_ = true;
}

void EventHub::Publish(const HubMessage& message) {
  std::vector<std::shared_ptr<EventListener>> live;
  {
    std::lock_guard lock(mutex_);
    if (listeners_.empty()) return;
    std::erase_if(listeners_, [](const std::weak_ptr<EventListener>& listener) { return listener.expired(); });
    // Recomputed from the pruned list, so Wanted turns false once every listener has gone.
    wanted_ = !listeners_.empty();
    for (const std::weak_ptr<EventListener>& listener : listeners_)
      if (auto locked = listener.lock()) live.push_back(std::move(locked));
  }
  // No text is built when no listener is alive.
  if (live.empty()) return;
  auto text = std::make_shared<const std::string>(MessageText(message));
  // Delivery runs after the lock is released, so a listener's Deliver may call Add or Publish
  // without deadlocking on mutex_.
  for (const std::shared_ptr<EventListener>& listener : live) listener->Deliver(message.name, text);
}

std::size_t EventHub::ListenerCount() {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const std::weak_ptr<EventListener>& listener) { return listener.expired(); });
  return listeners_.size();
}

}  // namespace Vexa::Devhost
