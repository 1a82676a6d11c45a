/*
 * Checks the plug-in API version: its text form, and the rule that decides whether a host's
 * version accepts a plug-in's. Both tests walk a table of cases, each under a trace naming the
 * version or pair, so a failing row names itself. The compatibility table pins the rule down: the
 * majors must be equal, a larger host minor accepts any patch, an equal minor needs a host patch
 * at least as large, and pre-release and build texts are ignored.
 */
#include "vexa/plugin/plugin_api_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Vexa {
namespace {

// Pre-release and build texts default to empty, which is the plain three-number form.
PluginApiVersion V(std::uint32_t major, std::uint32_t minor, std::uint32_t patch, std::string preRelease = {},
                   std::string build = {}) {
  return PluginApiVersion{major, minor, patch, std::move(preRelease), std::move(build)};
}

// The compatibility rows built on kPluginApiVersion rely on this value being 18.0.0.
TEST(PluginApiVersion, OwnVersionIs18_0_0) { EXPECT_EQ(ToString(kPluginApiVersion), "18.0.0"); }

TEST(PluginApiVersion, HostCompatibility) {
  struct Case {
    PluginApiVersion host;
    PluginApiVersion plugin;
    bool compatible;
  };
  const Case cases[] = {
      {V(18, 0, 0), kPluginApiVersion, true},
      {V(18, 0, 7), kPluginApiVersion, true},
      {V(18, 3, 0), kPluginApiVersion, true},
      {V(18, 4294967295u, 4294967295u), kPluginApiVersion, true},
      {V(17, 9, 9), kPluginApiVersion, false},
      {V(19, 0, 0), kPluginApiVersion, false},
      {V(0, 0, 0), kPluginApiVersion, false},
      // A larger minor is enough whatever the patch; an equal minor needs the patch.
      {V(18, 3, 0), V(18, 2, 5), true},
      {V(18, 2, 5), V(18, 2, 5), true},
      {V(18, 2, 4), V(18, 2, 5), false},
      {V(18, 1, 9), V(18, 2, 0), false},
      // Pre-release and build texts take no part.
      {V(18, 0, 0, "rc1", "7"), kPluginApiVersion, true},
      {V(18, 0, 0), V(18, 0, 0, "beta", "x"), true},
  };
  // The trace reads, for example, "18.3.0 against 18.2.5".
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.host) + " against " + ToString(c.plugin));
    EXPECT_EQ(IsCompatible(c.host, c.plugin), c.compatible);
  }
}

TEST(PluginApiVersion, TextForm) {
  struct Case {
    PluginApiVersion version;
    const char* text;
  };
  // A pre-release text follows a "-" and a build text a "+", each only when it is not empty; a
  // major at the 32-bit maximum prints in full.
  const Case cases[] = {
      {V(18, 2, 1), "18.2.1"},
      {V(18, 0, 1, "rc1", ""), "18.0.1-rc1"},
      {V(18, 0, 1, "", "20240501"), "18.0.1+20240501"},
      {V(18, 0, 1, "rc.1", "b7"), "18.0.1-rc.1+b7"},
      {V(4294967295u, 0, 10), "4294967295.0.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToString(c.version), c.text);
  }
}

}  // namespace
}  // namespace Vexa
