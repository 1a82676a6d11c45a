// The version of the plug-in API spoken across the host boundary.
//
//   PluginApiVersion host{18, 3, 0};
//   IsCompatible(host, kPluginApiVersion);   // true
//   ToString({18, 0, 1, "rc1", "42"});       // "18.0.1-rc1+42"
#pragma once

#include <cstdint>
#include <string>

namespace Vexa {

struct PluginApiVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string preRelease;  // empty unless set
  std::string build;       // empty unless set
};

// The plug-in's own API version, 18.0.0; set before the entry point can run.
extern const PluginApiVersion kPluginApiVersion;

// "major.minor.patch", then "-preRelease" and "+build" when those are set.
std::string ToString(const PluginApiVersion& version);

// Whether a host speaking `host` can load a plug-in built for `plugin`: the
// majors are equal and (minor, patch) of the host is not below the plug-in's.
// Pre-release and build texts take no part.
bool IsCompatible(const PluginApiVersion& host, const PluginApiVersion& plugin);

}  // namespace Vexa
