/*
 * Describes the host's built-in records and events to a plug-in's type registry. RegisterHostTypes
 * adds seven types with their enum values or fields, each tagged kHostBuiltinTag.
 * RegisterHostEvent then adds one event, looking its data type up by the registered name.
 * RegisterHostBuiltins runs the types first, so every event finds its data type.
 */
#include "vexa/plugin/host_builtins.h"

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/host_types.h"

namespace Vexa {
namespace {

// Each enum is registered before the structures whose members use it: the
// member's description finds the enum by its id at that moment.
void RegisterHostTypes(TypeRegistry& registry) {
  registry.BeginType<PluginManagerState>("PluginManagerState")
      .AddTag(kHostBuiltinTag)
      .AddEnumValue("NotReady", 0)
      .AddEnumValue("PluginsInitialized", 1);

  // The "state" field finds PluginManagerState, registered just above.
  registry.BeginType<PluginManagerResource>("PluginManagerResource")
      .AddTag(kHostBuiltinTag)
      .AddField("state", &PluginManagerResource::state);

  registry.BeginType<PluginResourceEventType>("PluginResourceEventType")
      .AddTag(kHostBuiltinTag)
      .AddEnumValue("Create", 0)
      .AddEnumValue("Update", 1)
      .AddEnumValue("Delete", 2);

  // Registered under the host's name "PluginResourceEvent" rather than the C++ name Resource. Its
  // eventType field relies on PluginResourceEventType being registered just before.
  registry.BeginType<Resource>("PluginResourceEvent")
      .AddTag(kHostBuiltinTag)
      .AddField("uri", &Resource::uri)
      .AddField("eventType", &Resource::eventType)
      .AddField("data", &Resource::data);

  registry.BeginType<PluginLcdsEvent>("PluginLcdsEvent")
      .AddTag(kHostBuiltinTag)
      .AddField("clientId", &PluginLcdsEvent::clientId)
      .AddField("subtopic", &PluginLcdsEvent::subtopic)
      .AddField("typeName", &PluginLcdsEvent::typeName)
      .AddField("body", &PluginLcdsEvent::body);

  registry.BeginType<PluginLcdsResponse>("PluginLcdsResponse")
      .AddTag(kHostBuiltinTag)
      .AddField("typeName", &PluginLcdsResponse::typeName)
      .AddField("body", &PluginLcdsResponse::body);

  using ProxyResponse = PluginServiceProxyResponse;
  // The alias only shortens the member pointers. All three service-proxy events below carry this
  // one type.
  registry.BeginType<ProxyResponse>("PluginServiceProxyResponse")
      .AddTag(kHostBuiltinTag)
      .AddField("uuid", &ProxyResponse::uuid)
      .AddField("serviceName", &ProxyResponse::serviceName)
      .AddField("methodName", &ProxyResponse::methodName)
      .AddField("payload", &ProxyResponse::payload)
      .AddField("status", &ProxyResponse::status)
      .AddField("error", &ProxyResponse::error);
}

void RegisterHostEvent(TypeRegistry& registry, std::string_view name, std::string_view dataType,
                       std::string_view description) {
  // dataType must be a name passed to BeginType, such as "PluginResourceEvent" and not "Resource",
  // since the lookup is by registered name.
  registry.RegisterEvent(name, registry.FindType(dataType)).SetDescription(description).AddTag(kHostBuiltinTag);
}

}  // namespace

// Types come first because each event's data type is looked up by name when the event is
// registered.
void RegisterHostBuiltins(TypeRegistry& registry) {
  RegisterHostTypes(registry);
  // Its payload converts to Resource, the type EventTable's resource handlers receive.
  RegisterHostEvent(registry, "OnJsonApiEvent", "PluginResourceEvent", "Fired when a resource is changed.");
  RegisterHostEvent(registry, "OnLcdsEvent", "PluginLcdsEvent",
                    "Fired when a message is received over the LCDS connection.");
  RegisterHostEvent(registry, "OnServiceProxyUuidEvent", "PluginServiceProxyResponse",
                    "Fired when a uuid-based service proxy message is received.");
  RegisterHostEvent(registry, "OnServiceProxyMethodEvent", "PluginServiceProxyResponse",
                    "Fired when a method-based service proxy message is received.");
  RegisterHostEvent(registry, "OnServiceProxyAsyncEvent", "PluginServiceProxyResponse",
                    "Fired when an async service proxy message is received.");
}

}  // namespace Vexa
