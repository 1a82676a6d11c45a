// A module's events: the subscriptions it holds with the host, the handler of
// each event name, the watcher of each resource path, and the sending of
// resource events. AppModule owns one (plugin/app_module.h describes the
// operations plug-ins call; WatchResource<T> and PublishResource<T> are in
// plugin/resource_events.h).
//
// The tables are written at start-up and by Shutdown while host threads
// deliver events, so they have a lock of their own. No lock is held while the
// host is called, and handlers run outside it through shared references: a
// handler replaced or removed during its own delivery finishes first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vexa/abi/host_table.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/plugin/host_calls.h"
#include "vexa/plugin/host_types.h"

namespace Vexa {

class TypeRegistry;

// A resource event ready to be sent, as often as wanted: the event name of its
// uri and its payload, built once in one block.
struct PreparedResourceEvent {
  std::string eventName;
  HostValueBlock payload;
};

class EventTable {
 public:
  template <class Payload>
  using Handler = std::function<void(const Payload& payload)>;
  // Receives the payload of a resource event (subscribed with flags 0).
  using ResourceHandler = Handler<Resource>;
  // Receives a service-proxy answer (subscribed with flags 1).
  using ServiceProxyHandler = Handler<PluginServiceProxyResponse>;

  // The references outlive the table: they are the owning module's.
  EventTable(EventHost& host, const TypeRegistry& registry, const std::string& shortName,
             const std::atomic<bool>& finalizing) noexcept
      : host_(host), registry_(registry), shortName_(shortName), finalizing_(finalizing) {}
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;

  // Counts one subscriber of the event name of a resource path (a text
  // without "/" is taken as the event name itself); the first one installs
  // the resource dispatcher as handler and subscribes with the host.
  void Subscribe(const std::string& path);
  // Drops one subscriber; the last one unsubscribes from the host and removes
  // the handler. Unknown names are ignored.
  void Unsubscribe(const std::string& path);

  // Stores the handler of eventName (replacing an earlier one) and subscribes
  // with the host. Once finalizing, nothing is stored or subscribed.
  void AddEventHandler(const std::string& eventName, ResourceHandler handler);
  void AddEventHandler(const std::string& eventName, ServiceProxyHandler handler);
  // Stores the watcher of `path` (replacing an earlier one); the resource
  // dispatcher hands it every event whose uri is `path`.
  void StoreWatcher(const std::string& path, ResourceHandler watcher);

  // Sends `resource` under the event name of its uri and, when `name`
  // differs, again under `name`. Fails when the resource does not convert,
  // and with "Finalizing" (sending nothing) once finalizing.
  MaybeType<Failure, void> SendEvent(const std::string& name, const Resource& resource, std::uint32_t word);
  // The conversion SendEvent makes, kept for sending later; fails as
  // SendEvent does when the resource does not convert.
  MaybeType<Failure, PreparedResourceEvent> PrepareEvent(const Resource& resource) const;
  // The same for a resource given by its parts, `data` converted once.
  MaybeType<Failure, PreparedResourceEvent> PrepareEvent(const std::string& uri, PluginResourceEventType eventType,
                                                         const BindingProperty& data) const;
  // Sends a prepared event as SendEvent sends its resource: under its event
  // name and, when `name` differs, again under `name`; with "Finalizing"
  // (sending nothing) once finalizing.
  MaybeType<Failure, void> SendPrepared(const std::string& name, const PreparedResourceEvent& prepared,
                                        std::uint32_t word);

  // Unsubscribes every name that has a handler or a count and clears the
  // tables.
  void Shutdown();

  // What the tables hold, for diagnostics and tests.
  std::uint32_t SubscriptionCount(const std::string& eventName) const;
  bool HasEventHandler(const std::string& eventName) const;
  bool IsWatching(const std::string& path) const;

 private:
  struct HandlerRecord {
    ResourceHandler resource;
    ServiceProxyHandler serviceProxy;
  };

  // The two delivery functions the host calls; each finds the module through
  // the table of live modules (plugin/module_lifetime.h).
  static void VEXA_CDECL DeliverResourceEvent(HostEvent* event) noexcept;
  static void VEXA_CDECL DeliverServiceProxyEvent(HostEvent* event) noexcept;
  // A delivery's guarded entry, and the run of the handler in `slot` of the
  // event's name with the payload converted.
  template <class Payload>
  static void Deliver(const char* entryName, HostEvent* event, Handler<Payload> HandlerRecord::*slot) noexcept;
  template <class Payload>
  void Handle(const HostEvent& event, Handler<Payload> HandlerRecord::*slot);
  std::shared_ptr<const HandlerRecord> FindHandler(const char* eventName) const;
  void StoreHandler(const std::string& eventName, HandlerRecord record, std::uint32_t flags);
  // Hands a resource to the watcher of its uri.
  void DispatchResource(const Resource& resource);
  bool finalizing() const { return finalizing_.load(); }

  EventHost& host_;
  const TypeRegistry& registry_;
  const std::string& shortName_;
  const std::atomic<bool>& finalizing_;

  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t, std::less<>> subscriptionCounts_;
  std::map<std::string, std::shared_ptr<const HandlerRecord>, std::less<>> handlers_;
  std::map<std::string, std::shared_ptr<const ResourceHandler>, std::less<>> watchers_;
};

}  // namespace Vexa
