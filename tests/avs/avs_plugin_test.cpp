// The plug-in object through the handshake, in-process.
#include "avs/avs_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/registry_export.h"
#include "binding/type_registry.h"
#include "plugin/host_types.h"
#include "plugin/plugin_entry.h"

namespace Vexa::Client::AVS {
namespace {

template <typename T>
T Val(T value) {
  return value;
}

class LoadedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_ = CreateModule<AVSPlugin>();
    RunHandshake(*plugin_, record_, kShortName);
  }
  void TearDown() override { StopPlugin(plugin_); }

  PluginHandshake record_{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  AVSPlugin* plugin_ = nullptr;
};

TEST_F(LoadedPlugin, StartsWithItsDefaults) {
  EXPECT_EQ(plugin_->region, "");
  EXPECT_EQ(plugin_->locale, "");
  EXPECT_FALSE(plugin_->loggedIn);
  EXPECT_FALSE(plugin_->cachedIsVerified.success);
  EXPECT_EQ(plugin_->cachedIsVerified.status, 500);
  EXPECT_EQ(plugin_->cachedDevice.status, 500);
  EXPECT_FALSE(plugin_->avsConfig.Enabled);
  EXPECT_FALSE(plugin_->avsConfig.PasswordEnabled);
  EXPECT_EQ(plugin_->sessionUsername, "");
}

TEST_F(LoadedPlugin, BindingTableListsEveryTypeAndEventInRegistrationOrder) {
  const BindingTableSummary* table = Val(record_.bindingTable);
  ASSERT_EQ(table, &plugin_->bindingTable());
  EXPECT_EQ(Val(table->functions), nullptr);
  EXPECT_EQ(Val(table->functionCount), 0u);
  ASSERT_EQ(Val(table->typeCount), 15u + 7u + 12u);
  ASSERT_EQ(Val(table->eventCount), 6u);

  const auto* types = static_cast<const ExportTypeRecord*>(Val(table->types));
  EXPECT_STREQ(Val(types[0].name), "BindingHelpFormat");
  EXPECT_STREQ(Val(types[15].name), "PluginManagerState");
  EXPECT_STREQ(Val(types[22].name), "QelAccountVerificationLoginSessionState");
  EXPECT_STREQ(Val(types[33].name), "QelAccountVerificationAuthenticateResponse");
  EXPECT_EQ(Val(types[33].next), nullptr);

  EXPECT_EQ(plugin_->typeRegistry().FindType<Api::LoginSession>()->name, "QelAccountVerificationLoginSession");
  EXPECT_EQ(plugin_->typeRegistry().FindType<Resource>()->name, "PluginResourceEvent");
}

}  // namespace
}  // namespace Vexa::Client::AVS
