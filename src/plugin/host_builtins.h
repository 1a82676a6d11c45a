// The host's built-in types and events, described in the plug-in's own type
// registry so that host events and answers convert to native values
// (plugin/host_types.h) and are described to the host with the plug-in's
// types.
//
//   TypeRegistry registry;
//   registry.Reset();
//   RegisterHostBuiltins(registry);
//   registry.FindType<Resource>()->name;        // "PluginResourceEvent"
//   registry.FindEvent("OnJsonApiEvent");       // data type PluginResourceEvent
#pragma once

#include <string_view>

namespace Vexa {

class TypeRegistry;

// The tag every host built-in type and event carries.
inline constexpr std::string_view kHostBuiltinTag = "vclient";

// Registers the seven host types, then the five host events, in the order the
// host lists them. Names already registered are left as they are.
void RegisterHostBuiltins(TypeRegistry& registry);

}  // namespace Vexa
