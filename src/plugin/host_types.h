// The host's own records, as native types: the plug-in manager's state, the
// payload of resource events, LCDS messages and service-proxy answers. They are
// described to the plug-in's type registry by RegisterHostBuiltins
// (plugin/host_builtins.h), so host events convert to them like any other type.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/binding/value/property.h"

namespace Vexa {

enum class PluginManagerState : std::int32_t {
  NotReady = 0,
  PluginsInitialized = 1,
};

struct PluginManagerResource {
  PluginManagerState state = PluginManagerState::NotReady;
};

// What happened to a resource.
enum class PluginResourceEventType : std::int32_t {
  Create = 0,
  Update = 1,
  Delete = 2,
};

// The payload of a JSON-API event; registered as "PluginResourceEvent".
struct Resource {
  // The resource path, such as "/qel-login/v1/session".
  std::string uri;
  PluginResourceEventType eventType = PluginResourceEventType::Create;
  // The resource's new value; empty for Delete.
  BindingProperty data;
};

// A message received over the LCDS connection.
struct PluginLcdsEvent {
  std::string clientId;
  std::string subtopic;
  std::string typeName;
  BindingProperty body;
};

struct PluginLcdsResponse {
  std::string typeName;
  BindingProperty body;
};

// A service-proxy answer. `payload` is JSON text; `error` is empty unless the
// call failed.
struct PluginServiceProxyResponse {
  std::string uuid;
  std::string serviceName;
  std::string methodName;
  std::string payload;
  std::string status;
  std::string error;
};

}  // namespace Vexa
