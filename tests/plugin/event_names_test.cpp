/*
 * Checks how JsonApiEventName turns a request path into an event name: empty segments are dropped,
 * the rest are joined with underscores after OnJsonApiEvent_, and at most three are kept unless
 * the first segment is qel-platform-config, which keeps five.
 */
#include "vexa/plugin/event_names.h"

#include <gtest/gtest.h>

namespace Vexa {
namespace {

TEST(JsonApiEventName, KeepsThreeSegmentsOrFiveForPlatformConfig) {
  struct Case {
    const char* path;
    const char* name;
  };
  // For example, the six-segment path under qel-platform-config keeps five and drops b, "/a/b/c/d"
  // keeps a, b and c, and a path with no segments gives the bare prefix.
  const Case cases[] = {
      {"/qel-login/v1/session", "OnJsonApiEvent_qel-login_v1_session"},
      {"/vexaclient/region-locale", "OnJsonApiEvent_vexaclient_region-locale"},
      {"/qel-platform-config/v1/namespaces/AccountVerification",
       "OnJsonApiEvent_qel-platform-config_v1_namespaces_AccountVerification"},
      {"/qel-platform-config/v1/namespaces/AccountVerification/a/b",
       "OnJsonApiEvent_qel-platform-config_v1_namespaces_AccountVerification_a"},
      {"/a/b/c/d", "OnJsonApiEvent_a_b_c"},
      {"/a/b/c", "OnJsonApiEvent_a_b_c"},
      {"a//b///c/", "OnJsonApiEvent_a_b_c"},
      // Only the first segment switches to five.
      {"/x/qel-platform-config/a/b/c", "OnJsonApiEvent_x_qel-platform-config_a"},
      {"/", "OnJsonApiEvent"},
      {"", "OnJsonApiEvent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(JsonApiEventName(c.path), c.name);
  }
}

}  // namespace
}  // namespace Vexa
