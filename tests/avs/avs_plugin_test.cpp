// The plug-in object through the handshake, in-process.
#include "vexa/avs/avs_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/binding/types/registry_export.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/rest/rest_binding.h"
#include "vexa/plugin/host_types.h"
#include "vexa/plugin/plugin_entry.h"

namespace Vexa::Client::AVS {
namespace {

template <typename T>
T Val(T value) {
  return value;
}

class LoadedPlugin : public ::testing::Test {
 protected:
  // Each test gets a newly created plug-in that has been through the handshake with record_, and
  // TearDown stops it.
  void SetUp() override {
    plugin_ = CreateModule<AVSPlugin>();
    RunHandshake(*plugin_, record_, kShortName);
  }
  void TearDown() override { StopPlugin(plugin_); }

  // The handshake fills in the record's pointers; the binding-table test reads them back from it.
  PluginHandshake record_{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  AVSPlugin* plugin_ = nullptr;
};

TEST_F(LoadedPlugin, StartsWithItsDefaults) {
  const AVSState state = plugin_->Snapshot();
  EXPECT_EQ(state.region, "");
  EXPECT_EQ(state.locale, "");
  EXPECT_FALSE(state.loggedIn);
  EXPECT_FALSE(state.cachedIsVerified.success);
  EXPECT_EQ(state.cachedIsVerified.message, "");
  // Before anything is cached, both cached responses report failure with status 500, not 0.
  EXPECT_EQ(state.cachedIsVerified.status, 500);
  EXPECT_FALSE(state.cachedDevice.success);
  EXPECT_EQ(state.cachedDevice.status, 500);
  EXPECT_FALSE(state.avsConfig.Enabled);
  EXPECT_FALSE(state.avsConfig.PasswordEnabled);
  EXPECT_EQ(state.sessionUsername, "");
}

// The routes follow the types, in this order, each described to the host as
// the client's user interface expects it.
TEST_F(LoadedPlugin, RegistersTheSixRoutes) {
  struct Expected {
    const char* function;
    const char* path;
    std::int32_t method;
    // The registered argument type is the prefix followed by this name, as the check on the
    // argument's type shows.
    const char* argument;  // "" for none; read from the body
    const char* returns;
  };
  const Expected expected[] = {
      {"GetQelAccountVerificationV1IsVerified", "/qel-account-verification/v1/is-verified", 2, "",
       "QelAccountVerificationIsVerifiedResponse"},
      {"PostQelAccountVerificationV1Verify", "/qel-account-verification/v1/verify", 6, "VerifyRequest",
       "QelAccountVerificationVerifyResponse"},
      {"PostQelAccountVerificationV1SendToken", "/qel-account-verification/v1/send-token", 6, "SendTokenRequest",
       "QelAccountVerificationSendTokenResponse"},
      {"PostQelAccountVerificationV1Invalidate", "/qel-account-verification/v1/invalidate", 6, "",
       "QelAccountVerificationInvalidateResponse"},
      {"GetQelAccountVerificationV1Device", "/qel-account-verification/v1/device", 2, "",
       "QelAccountVerificationDeviceResponse"},
      {"PostQelAccountVerificationV1Authenticate", "/qel-account-verification/v1/authenticate", 6,
       "AuthenticateRequest", "QelAccountVerificationAuthenticateResponse"},
  };
  const TypeRegistry& registry = plugin_->typeRegistry();
  const std::vector<const FunctionDescriptor*> functions = registry.TakeSnapshot().functions;
  // Functions are compared by index with the table, so both the count and the registration order
  // must match.
  ASSERT_EQ(functions.size(), std::size(expected));
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const FunctionDescriptor& function = *functions[i];
    const Expected& route = expected[i];
    SCOPED_TRACE(route.function);
    EXPECT_EQ(function.name, route.function);
    EXPECT_EQ(TypeName(function.returns), route.returns);
    EXPECT_EQ(function.description, "");
    EXPECT_EQ(function.tags, (std::vector<std::string>{"Plugins", "Plugin qel-account-verification"}));
    // Each function must have a REST binding giving its path and method; the Get routes expect
    // method code 2 and the Post routes 6.
    const RestBinding* binding = FindRestBinding(registry, function);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->path, route.path);
    EXPECT_EQ(binding->method, route.method);
    // Routes with no argument must register none, so the body location check applies only to the
    // three that take one.
    if (*route.argument == '\0') {
      EXPECT_TRUE(function.arguments.empty());
      continue;
    }
    ASSERT_EQ(function.arguments.size(), 1u);
    const ArgumentDescriptor& argument = function.arguments[0];
    EXPECT_EQ(argument.name, route.argument);
    EXPECT_EQ(argument.description, "");
    EXPECT_EQ(TypeName(argument.type), std::string("QelAccountVerification") + route.argument);
    EXPECT_EQ(binding->LocationOf(0), ArgumentLocation::Body);
  }
}

TEST_F(LoadedPlugin, BindingTableListsEveryTypeAndEventInRegistrationOrder) {
  const BindingTableSummary* table = Val(record_.bindingTable);
  // The handshake record must point at the plug-in's own binding table, not a copy.
  ASSERT_EQ(table, &plugin_->bindingTable());
  ASSERT_EQ(Val(table->functionCount), 6u);
  const BindingFunctionEntry* functions = Val(table->functions);
  EXPECT_STREQ(Val(functions[0].function.name), "GetQelAccountVerificationV1IsVerified");
  EXPECT_STREQ(Val(functions[5].function.name), "PostQelAccountVerificationV1Authenticate");
  EXPECT_STREQ(Val(functions[5].pathTemplate), "/qel-account-verification/v1/authenticate");
  EXPECT_EQ(Val(functions[5].method), 6u);
  // The exported type count must equal the registry's snapshot, so no type is left out of the
  // table.
  ASSERT_EQ(Val(table->typeCount), plugin_->typeRegistry().TakeSnapshot().types.size());
  ASSERT_EQ(Val(table->eventCount), 6u);

  const auto* types = static_cast<const ExportTypeRecord*>(Val(table->types));
  EXPECT_STREQ(Val(types[0].name), "BindingHelpFormat");
  EXPECT_STREQ(Val(types[15].name), "PluginManagerState");
  // The twelve API types sit at indices 22 through 33, in registration order, after the types the
  // plug-in registers first.
  EXPECT_STREQ(Val(types[22].name), "QelAccountVerificationLoginSessionState");
  EXPECT_STREQ(Val(types[33].name), "QelAccountVerificationAuthenticateResponse");
  // The type records are linked, and the last API type ends the chain with a null next.
  EXPECT_EQ(Val(types[33].next), nullptr);

  EXPECT_EQ(plugin_->typeRegistry().FindType<Api::LoginSession>()->name, "QelAccountVerificationLoginSession");
  // Besides the API types, the plug-in registers its resource type under "PluginResourceEvent".
  EXPECT_EQ(plugin_->typeRegistry().FindType<Resource>()->name, "PluginResourceEvent");
}

}  // namespace
}  // namespace Vexa::Client::AVS
