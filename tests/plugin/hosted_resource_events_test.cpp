// Resource events through the stand-in host: the watcher's first GET, changes
// announced from the host's threads, deletions, uris without their leading
// slash, values that do not convert, events the module sends, and what is
// left subscribed once the module is stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::ResourceChange;

// Builds the map the module converts into its settings type, under the keys "name" and "level".
FlatValue SettingsValue(const std::string& name, std::int64_t level) {
  return FlatValue::Map({{"name", FlatValue::Text(name)}, {"level", FlatValue::Signed(level)}});
}

// The name the module subscribes under for the settings resource. It is looked for among active
// subscriptions and among the unsubscribes made at stop.
const std::string kSettingsEvent = "OnJsonApiEvent_test-host_v1_settings";

// Counts the deliveries the module recorded. Tests poll it because host threads deliver in their
// own time.
class HostedResourceEvents : public RuntimeTest {
 protected:
  std::size_t Seen() const { return module_->SettingsDeliveries().size(); }
};

// The resource is set before the start, so the watcher's first GET returns it. That counts as a
// delivery of type Create with name "first".
TEST_F(HostedResourceEvents, WatcherGetsTheResourceAtOnceThenEachChange) {
  host_.SetResource(kSettingsPath, SettingsValue("first", 1));
  StartModule();
  const std::vector<std::string> active = host_.ActiveSubscriptions();
  EXPECT_NE(std::find(active.begin(), active.end(), kSettingsEvent), active.end());

  host_.ChangeResource(kSettingsPath, SettingsValue("second", 2));
  // Two deliveries so far: the first GET and this change.
  ASSERT_TRUE(Eventually([&] { return Seen() == 2; }));
  host_.DeleteResource(kSettingsPath);
  // The delete is the third delivery. Its value is empty, with an empty name and level 0.
  ASSERT_TRUE(Eventually([&] { return Seen() == 3; }));
  // The uri as some hosts send it, without its leading slash.
  EXPECT_TRUE(host_.AnnounceResource("test-host/v1/settings", ResourceChange::kCreate, SettingsValue("third", 3)));
  // A value that does not convert is not passed on; a path nobody watches
  // under the same event name is dropped.
  EXPECT_TRUE(host_.AnnounceResource(kSettingsPath, ResourceChange::kUpdate, FlatValue::Text("not settings")));
  // Neither this nor the value that does not convert adds a delivery, so the count stays at four,
  // with "third" the last.
  EXPECT_TRUE(host_.AnnounceResource("/test-host/v1/settings/other", ResourceChange::kUpdate, SettingsValue("x", 9)));

  const std::vector<SettingsSeen> seen = module_->SettingsDeliveries();
  // Exactly four deliveries: the GET, the change, the delete and the create announced without its
  // leading slash.
  ASSERT_EQ(seen.size(), 4u);
  struct Expected {
    PluginResourceEventType type;
    const char* name;
    std::int32_t level;
  };
  const Expected expected[] = {{PluginResourceEventType::Create, "first", 1},
                               {PluginResourceEventType::Update, "second", 2},
                               {PluginResourceEventType::Delete, "", 0},
                               {PluginResourceEventType::Create, "third", 3}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // Every uri equals kSettingsPath, including the one announced as "test-host/v1/settings", so
    // the leading slash is restored before delivery.
    EXPECT_EQ(seen[i].uri, kSettingsPath);
    EXPECT_EQ(seen[i].type, expected[i].type);
    EXPECT_EQ(seen[i].value.name, expected[i].name);
    EXPECT_EQ(seen[i].value.level, expected[i].level);
  }
}

// A failed first GET delivers nothing but leaves the watcher subscribed.
TEST_F(HostedResourceEvents, WatcherWhoseFirstGetFailsHearsTheNextChange) {
  host_.SetRestAnswer(kSettingsPath, Host::RestAnswer::Failure("Not found", 404));
  StartModule();
  EXPECT_EQ(Seen(), 0u);
  host_.ChangeResource(kSettingsPath, SettingsValue("late", 4));
  ASSERT_TRUE(Eventually([&] { return Seen() == 1; }));
  EXPECT_EQ(module_->SettingsDeliveries()[0].value.name, "late");
}

// All 50 changes are sent, and DrainEvents waits for them so no polling is needed.
TEST_F(HostedResourceEvents, ChangesFromManyHostThreadsAllArrive) {
  StartModule();
  for (int i = 0; i < 50; ++i) host_.ChangeResource(kSettingsPath, SettingsValue("n", i));
  host_.DrainEvents();
  const std::vector<SettingsSeen> seen = module_->SettingsDeliveries();
  ASSERT_EQ(seen.size(), 50u);
  std::vector<bool> levels(50);
  // at() throws for a level outside 0–49. Fifty marked slots with exactly 50 deliveries prove none
  // was lost or repeated.
  for (const SettingsSeen& one : seen) levels.at(static_cast<std::size_t>(one.value.level)) = true;
  EXPECT_EQ(std::count(levels.begin(), levels.end(), true), 50);
}

// A zero-delay call to kLater publishes the timers resource. The host must see it twice, first
// under its path-specific name and then under the generic one, with the same payload.
TEST_F(HostedResourceEvents, PublishedResourcesGoOutUnderBothNames) {
  StartModule();
  // Clearing after the start keeps only events caused by this call.
  host_.ClearRecords();
  const Host::FunctionAnswer answer =
      host_.CallFunction(TestModule::kLater, Host::FunctionRequest::Post("/test/v1/later")
                                                 .Argument("name", FlatValue::Text("tick"))
                                                 .Argument("delayMilliseconds", FlatValue::Signed(0)));
  ASSERT_FALSE(answer.failed) << answer.error;
  ASSERT_TRUE(Eventually([&] { return host_.SentEvents().size() == 2; }));
  const std::vector<Host::SentEvent> sent = host_.SentEvents();
  EXPECT_EQ(sent[0].name, "OnJsonApiEvent_test_v1_timers");
  EXPECT_EQ(sent[1].name, "OnJsonApiEvent");
  const FlatValue expected =
      FlatValue::Map({{"data", FlatValue::Map({{"count", FlatValue::Signed(1)}, {"text", FlatValue::Text("tick")}})},
                      {"eventType", FlatValue::Text("Update")},
                      {"uri", FlatValue::Text("/test/v1/timers")}});
  for (const Host::SentEvent& event : sent) {
    SCOPED_TRACE(event.name);
    EXPECT_EQ(event.valueProblem, "");
    EXPECT_EQ(event.value, expected) << event.value.Describe();
    EXPECT_EQ(event.word, 0u);
  }
}

TEST_F(HostedResourceEvents, StopLeavesNothingSubscribedAndLateDeliveriesDoNothing) {
  host_.SetResource(kSettingsPath, SettingsValue("first", 1));
  StartModule();
  // The subscription records are copied before Stop, because the late deliveries below reuse them.
  const std::vector<Host::SubscribeCall> subscriptions = host_.SubscribeCalls();
  ASSERT_FALSE(subscriptions.empty());
  host_.Stop();
  // The service-proxy events and the resource event alike.
  EXPECT_EQ(host_.ActiveSubscriptions(), std::vector<std::string>{});
  std::vector<std::string> unsubscribed;
  for (const Host::UnsubscribeCall& call : host_.UnsubscribeCalls()) unsubscribed.push_back(call.eventName);
  // Sorting removes any dependence on unsubscribe order. The expected list is in sorted order,
  // with "OnJ…" before "OnS…".
  std::sort(unsubscribed.begin(), unsubscribed.end());
  EXPECT_EQ(unsubscribed, (std::vector<std::string>{kSettingsEvent, "OnServiceProxyAsyncEvent",
                                                    "OnServiceProxyMethodEvent", "OnServiceProxyUuidEvent"}));
  // A host that delivers late, through what it was handed, reaches nothing:
  // the module is gone, and the delivery must not touch it.
  for (const Host::SubscribeCall& subscription : subscriptions)
    Host::PluginHost::DeliverTo(
        subscription, subscription.eventName,
        Host::ResourceEventPayload(kSettingsPath, ResourceChange::kUpdate, SettingsValue("late", 5)));
  // No exception from the late deliveries escaped to the host.
  EXPECT_TRUE(host_.EscapedExceptions().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
