// Fans the host's events out to the WebSocket clients of /events.
//
// Every message is one JSON object:
//
//   {"name":"OnJsonApiEvent","uri":"/qel-account-verification/v1/is-verified",
//    "eventType":"Update","data":{...},"source":"plugin"}
//
// source says where it came from: "plugin" (an event the plug-in sent),
// "host" (a resource change delivered to the plug-in), "service" (what the
// simulated service sent outside its answers, e.g. a token) or "log" (a line
// the plug-in logged). Listeners choose by name themselves. README.md beside
// this file lists every kind.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/host/flat_value.h"

namespace Vexa::Devhost {

// Names of the development host's own messages.
inline constexpr const char* kServiceMessageEvent = "DevhostServiceMessage";
inline constexpr const char* kLogEvent = "DevhostLog";
inline constexpr const char* kTelemetryEvent = "DevhostTelemetry";

class EventListener {
 public:
  virtual ~EventListener() = default;
  // Called on the publishing thread; must not block.
  virtual void Deliver(const std::string& name, std::shared_ptr<const std::string> message) = 0;
};

struct HubMessage {
  std::string name;
  std::string uri;
  std::string eventType;
  Host::FlatValue data;
  std::string source;
};

// The message's JSON text.
std::string MessageText(const HubMessage& message);

// The text of a resource event's type: "Create", "Update", "Delete", or the
// number as text when it is none of them.
std::string EventTypeText(const Host::FlatValue& eventType);

class EventHub {
 public:
  void Add(std::weak_ptr<EventListener> listener);
  void Publish(const HubMessage& message);
  std::size_t ListenerCount();
  // False while nobody listens: publishers may then skip making messages.
  bool Wanted() const { return wanted_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> wanted_{false};
  std::mutex mutex_;
  std::vector<std::weak_ptr<EventListener>> listeners_;
};

}  // namespace Vexa::Devhost
