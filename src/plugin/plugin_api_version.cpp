/*
 * Holds the plug-in's API version and the rules for printing versions and matching a host's
 * against it.
 */
#include "vexa/plugin/plugin_api_version.h"

#include "vexa/util/format.h"

namespace Vexa {

const PluginApiVersion kPluginApiVersion{18, 0, 0, {}, {}};

std::string ToString(const PluginApiVersion& version) {
  std::string text = FormatMessage("%1.%2.%3", version.major, version.minor, version.patch);
  if (!version.preRelease.empty()) text += "-" + version.preRelease;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

bool IsCompatible(const PluginApiVersion& host, const PluginApiVersion& plugin) {
  if (host.major != plugin.major) return false;
  // When the minors differ, the patches are ignored: host 18.3 accepts a plug-in built for 18.0,
  // and host 18.0 refuses one built for 18.3.
  if (host.minor != plugin.minor) return host.minor > plugin.minor;
  return host.patch >= plugin.patch;
}

}  // namespace Vexa
