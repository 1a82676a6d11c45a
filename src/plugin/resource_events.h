// Resource watchers and announcements: WatchResource<T>, PublishResource<T>
// and PrepareResourceUpdate<T> (declared and described in plugin/app_module.h).
//
//   module.WatchResource<Api::LoginSession>(
//       "/qel-login/v1/session",
//       [&](const std::string& uri, PluginResourceEventType type, const Api::LoginSession& session) { ... });
//   module.PublishResource("/qel-account-verification/v1/is-verified", cachedIsVerified);
//   auto update = module.PrepareResourceUpdate(path, value);   // converted once,
//   if (update.HasValue()) module.PublishPrepared(update.Value());   // sent as often as wanted
//
// Event names come from resource paths (plugin/event_names.h): every path
// under one name shares its subscription, and the resource dispatcher of the
// module's event table (plugin/event_table.h) hands each event to the watcher
// of its uri.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/debug_trace.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {

template <class T>
void AppModule::WatchResource(const std::string& path, ResourceWatcher<T> handler) {
  auto watcher = std::make_shared<const ResourceWatcher<T>>(std::move(handler));
  events_.StoreWatcher(path, [this, watcher](const Resource& resource) {
    if (resource.eventType == PluginResourceEventType::Delete) {
      (*watcher)(resource.uri, resource.eventType, T{});
      return;
    }
    T value{};
    BindingResult converted = FromValue(value, resource.data, RuntimeMessages::kValueName, typeRegistry());
    if (converted.Failed()) {
      DebugTrace("Couldn't convert resource %s to C++ while handling update for URL: %s", StaticType::Name<T>(),
                 resource.uri.c_str());
      return;
    }
    (*watcher)(resource.uri, resource.eventType, value);
  });
  Subscribe(path);
  // The current state, as if it had just been created; a failed GET leaves
  // the watcher waiting for the next event.
  MaybeType<Failure, T> current = Request<T>(HttpMethod::Get, path);
  if (current.HasValue()) (*watcher)(path, PluginResourceEventType::Create, current.Value());
}

template <class T>
MaybeType<Failure, PreparedResourceEvent> AppModule::PrepareResourceUpdate(const std::string& path, const T& value) {
  BindingResult converted = ToValue(value, typeRegistry());
  if (converted.Failed()) return Failure(converted.ErrorMessage());
  return events_.PrepareEvent(path, PluginResourceEventType::Update, converted.Value());
}

template <class T>
void AppModule::PublishResource(const std::string& path, const T& value) {
  MaybeType<Failure, PreparedResourceEvent> prepared = PrepareResourceUpdate(path, value);
  if (prepared.HasValue()) PublishPrepared(prepared.Value());
}

}  // namespace Vexa
