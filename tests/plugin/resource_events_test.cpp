// Resource watchers, the delivery of host events to handlers, and the events
// the module sends.
//
// Hosted* cases run the test module under the stand-in host: the watcher's first GET, changes announced from the host's
// threads, deletions, uris without their leading slash, values that do not
// convert, events the module sends, and what is left subscribed once the module
// is stopped.
#include "vexa/plugin/resource_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vexa/binding/types/type_registry.h"
#include "tests/plugin/hosted_module.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::RestAnswer;
using Testing::FlatOf;
using Testing::PropertyOf;
// A registered host type with text fields only: easy to fill and to break.
using Session = PluginServiceProxyResponse;

// The event name is "OnJsonApiEvent" followed by the path with each "/" turned into "_"; the
// publishing test shows the same mapping for another path.
constexpr const char* kSessionPath = "/qel-login/v1/session";
constexpr const char* kSessionEvent = "OnJsonApiEvent_qel-login_v1_session";

// Only the uuid field is set; the handler copies it into Seen, so it identifies which value
// arrived.
BindingProperty SessionValue(const std::string& uuid) {
  BindingProperty value;
  value.GetField("uuid").SetString(uuid);
  return value;
}

// A resource event's payload as the host sends it.
BindingProperty ResourcePayload(const std::string& uri, PluginResourceEventType type, const BindingProperty& data) {
  BindingProperty payload;
  payload.GetField("uri").SetString(uri);
  // Incoming payloads carry the event type as the enum's integer; the module's own events carry it
  // as text, as the publishing test checks.
  payload.GetField("eventType").SetSigned(static_cast<std::int64_t>(type));
  payload.GetField("data").Assign(data);
  return payload;
}

// One delivery as the watcher's handler saw it; uuid stays empty when a delete carried no data.
struct Seen {
  std::string uri;
  PluginResourceEventType type;
  std::string uuid;
};

class ResourceEvents : public Testing::ModuleOnHost<> {
 protected:
  // The handler runs on whatever thread delivers, and here every delivery is made on the test's
  // own thread.
  void Watch() {
    module_->WatchResource<Session>(kSessionPath,
                                    [this](const std::string& uri, PluginResourceEventType type, const Session& value) {
                                      seen_.push_back({uri, type, value.uuid});
                                    });
  }

  std::vector<Seen> seen_;
};

// Watching subscribes first, then sends one GET for the path, and the answer reaches the handler
// as a Create before WatchResource returns.
TEST_F(ResourceEvents, AWatcherSubscribesAndGetsTheCurrentStateAtOnce) {
  host_.SetRestAnswer(kSessionPath, RestAnswer::Value(FlatOf(SessionValue("first"))));
  Watch();
  const std::vector<Host::SubscribeCall> subscribed = host_.SubscribeCalls();
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].eventName, kSessionEvent);
  EXPECT_EQ(subscribed[0].flags, 0u);
  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  // Code 2 is GET in the host's record, matching the method table in the REST client tests.
  EXPECT_EQ(requests[0].method, 2u);
  EXPECT_EQ(requests[0].url, kSessionPath);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].uri, kSessionPath);
  EXPECT_EQ(seen_[0].type, PluginResourceEventType::Create);
  EXPECT_EQ(seen_[0].uuid, "first");
}

TEST_F(ResourceEvents, EventsReachTheWatcherOfTheirUri) {
  // A 404 for the first GET: the watcher must stay subscribed and wait for events.
  host_.SetRestAnswer(kSessionPath, RestAnswer::Failure("Not found", 404));
  Watch();
  // A failed first GET delivers nothing, and the watcher stays.
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(module_->IsWatching(kSessionPath));

  struct Case {
    const char* name;
    BindingProperty payload;
    bool reaches;
    Seen expected;
  };
  // A plain text value, not a structure, used both as data that does not convert and as a whole
  // payload that is no resource.
  BindingProperty notAStructure;
  notAStructure.SetString("broken");
  const Case cases[] = {
      {"an update, converted",
       ResourcePayload(kSessionPath, PluginResourceEventType::Update, SessionValue("u")),
       true,
       {kSessionPath, PluginResourceEventType::Update, "u"}},
      {"a uri without its leading slash",
       ResourcePayload("qel-login/v1/session", PluginResourceEventType::Create, SessionValue("c")),
       true,
       {kSessionPath, PluginResourceEventType::Create, "c"}},
      {"a delete, with no data at all",
       ResourcePayload(kSessionPath, PluginResourceEventType::Delete, BindingProperty()),
       true,
       {kSessionPath, PluginResourceEventType::Delete, ""}},
      {"an update whose data does not convert",
       ResourcePayload(kSessionPath, PluginResourceEventType::Update, notAStructure),
       false,
       {}},
      {"a deeper path under the same event name, not watched",
       ResourcePayload("/qel-login/v1/session/extra", PluginResourceEventType::Update, SessionValue("x")),
       false,
       {}},
      {"a payload that is no resource", notAStructure, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.clear();
    // DeliverEvent returns true in every row, including those the watcher never sees, so it tells
    // only that the host reached a subscriber; seen_ says what the module passed on.
    ASSERT_TRUE(host_.DeliverEvent(kSessionEvent, FlatOf(c.payload)));
    if (!c.reaches) {
      EXPECT_TRUE(seen_.empty());
      continue;
    }
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].uri, c.expected.uri);
    EXPECT_EQ(seen_[0].type, c.expected.type);
    EXPECT_EQ(seen_[0].uuid, c.expected.uuid);
  }
}

// Publishing sends the same payload twice: first under the path's own event name, then under the
// general "OnJsonApiEvent".
TEST_F(ResourceEvents, PublishingSendsUnderThePathsNameAndAsJsonApiEvent) {
  Session value;
  value.uuid = "verified";
  module_->PublishResource("/qel-account-verification/v1/is-verified", value);
  const std::vector<Host::SentEvent> events = host_.SentEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "OnJsonApiEvent_qel-account-verification_v1_is-verified");
  EXPECT_EQ(events[1].name, "OnJsonApiEvent");
  for (const auto& sent : events) {
    const BindingProperty payload = PropertyOf(sent.value);
    SCOPED_TRACE(sent.name);
    EXPECT_EQ(sent.word, 0u);
    EXPECT_EQ(sent.context, nullptr);
    EXPECT_EQ(payload.FindField("uri").GetString(), "/qel-account-verification/v1/is-verified");
    // The type goes out as its name in text, not as the integer incoming payloads use.
    EXPECT_EQ(payload.FindField("eventType").GetString(), "Update");
    EXPECT_EQ(payload.FindField("data").FindField("uuid").GetString(), "verified");
  }
}

// "/a/b/c" maps to "OnJsonApiEvent_a_b_c", so asking for that name sends it once and adds no
// general event; the word 9 is passed through unchanged.
TEST_F(ResourceEvents, SendingUnderThePathsOwnNameSendsOnce) {
  Resource resource;
  resource.uri = "/a/b/c";
  resource.eventType = PluginResourceEventType::Create;
  ASSERT_TRUE(module_->SendEvent("OnJsonApiEvent_a_b_c", resource, 9).HasValue());
  const std::vector<Host::SentEvent> events = host_.SentEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "OnJsonApiEvent_a_b_c");
  EXPECT_EQ(events[0].word, 9u);
}

TEST_F(ResourceEvents, AHandlerThatReplacesItselfFinishesOnItsOwnRecord) {
  std::vector<std::string> calls;
  // At 64 characters the text is longer than the short-string buffer of common standard libraries,
  // so it lives on the heap, and a read from a freed handler copy would show under
  // AddressSanitizer.
  const std::string label = std::string(64, 'x');  // owned by the first handler's copy below
  // The handler installs its own replacement while it runs, then still reads its captured label,
  // which must outlive the removal of its table record.
  module_->AddEventHandler("OnLcdsEvent", AppModule::ResourceHandler([this, &calls, label](const Resource&) {
                             module_->AddEventHandler(
                                 "OnLcdsEvent",
                                 AppModule::ResourceHandler([&calls](const Resource&) { calls.push_back("second"); }));
                             // Still this handler's own state, after its
                             // record left the table.
                             calls.push_back(label);
                           }));
  const BindingProperty payload = ResourcePayload("/x", PluginResourceEventType::Update, BindingProperty());
  // The first delivery runs the first handler, which installs the second; the second delivery runs
  // only the second, giving the order label then "second".
  ASSERT_TRUE(host_.DeliverEvent("OnLcdsEvent", FlatOf(payload)));
  ASSERT_TRUE(host_.DeliverEvent("OnLcdsEvent", FlatOf(payload)));
  EXPECT_EQ(calls, (std::vector<std::string>{label, "second"}));
}

// Host threads deliver while the module subscribes, replaces handlers and
// finally shuts down: the tables are locked, and handlers run on their own
// references (meaningful under ThreadSanitizer and AddressSanitizer).
TEST_F(ResourceEvents, DeliveriesRaceWithSubscriptionsAndShutdown) {
  host_.SetRestAnswer(kSessionPath, RestAnswer::Value(FlatOf(SessionValue("s"))));
  std::atomic<int> handled{0};
  module_->WatchResource<Session>(kSessionPath,
                                  [&](const std::string&, PluginResourceEventType, const Session&) { ++handled; });
  // The callback and context the module handed the host, used below the way a host calls them
  // directly.
  const std::optional<Host::SubscribeCall> subscription = host_.events().ActiveSubscription(kSessionEvent);
  ASSERT_TRUE(subscription);
  const BindingProperty payload = ResourcePayload(kSessionPath, PluginResourceEventType::Update, SessionValue("u"));

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  // Three threads each build one event from the payload and call the callback in a loop until stop
  // is set, then free their copy of the value.
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Straight through the subscription, as a host that has not yet seen
      // an unsubscription would.
      HostValue flat = ToHostValue(payload);
      HostEvent event{};
      event.name = kSessionEvent;
      // The flattened value's bytes are copied into the event's payload field; the same event is
      // reused for every call.
      std::memcpy(event.payload, &flat, sizeof flat);
      event.context = subscription->context;
      while (!stop.load()) subscription->callback(&event);
      DestroyHostValue(flat);
    });
  }
  // The first GET delivered one; wait for the threads to be at work.
  while (handled.load() < 10) std::this_thread::yield();
  // Each round subscribes and unsubscribes another path and replaces the session event's handler,
  // so the tables change while deliveries are in flight.
  for (int i = 0; i < 200; ++i) {
    module_->Subscribe("/vexaclient/region-locale");
    module_->AddEventHandler(kSessionEvent, AppModule::ResourceHandler([&](const Resource&) { ++handled; }));
    module_->Unsubscribe("/vexaclient/region-locale");
  }
  // Shutdown comes before stop is set, so deliveries keep arriving during and after it.
  module_->Shutdown();
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  // After shutdown neither the added handler nor the watcher remains, whatever the threads were
  // doing.
  EXPECT_FALSE(module_->HasEventHandler(kSessionEvent));
  EXPECT_FALSE(module_->IsWatching(kSessionPath));
}

}  // namespace
}  // namespace Vexa

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::ResourceChange;

// Settings as a flat host map with a text name and a signed level.
FlatValue SettingsValue(const std::string& name, std::int64_t level) {
  return FlatValue::Map({{"name", FlatValue::Text(name)}, {"level", FlatValue::Signed(level)}});
}

// The event name for kSettingsPath, formed the same way as kSessionEvent.
const std::string kSettingsEvent = "OnJsonApiEvent_test-host_v1_settings";

class HostedResourceEvents : public RuntimeTest {
 protected:
  // The number of deliveries the test module has recorded from its settings watcher.
  std::size_t Seen() const { return module_->SettingsDeliveries().size(); }
};

TEST_F(HostedResourceEvents, WatcherGetsTheResourceAtOnceThenEachChange) {
  // Set before the module starts, so its first GET finds "first" and delivers it as a Create.
  host_.SetResource(kSettingsPath, SettingsValue("first", 1));
  StartModule();
  const std::vector<std::string> active = host_.ActiveSubscriptions();
  EXPECT_NE(std::find(active.begin(), active.end(), kSettingsEvent), active.end());

  host_.ChangeResource(kSettingsPath, SettingsValue("second", 2));
  // Changes come from host threads, so the count is waited for rather than read at once.
  ASSERT_TRUE(WaitUntil([&] { return Seen() == 2; }));
  host_.DeleteResource(kSettingsPath);
  ASSERT_TRUE(WaitUntil([&] { return Seen() == 3; }));
  // The uri as some hosts send it, without its leading slash.
  EXPECT_TRUE(host_.AnnounceResource("test-host/v1/settings", ResourceChange::kCreate, SettingsValue("third", 3)));
  // A value that does not convert is not passed on; a path nobody watches
  // under the same event name is dropped.
  EXPECT_TRUE(host_.AnnounceResource(kSettingsPath, ResourceChange::kUpdate, FlatValue::Text("not settings")));
  // The count is read without waiting, so this test counts on each announcement being handled
  // before it returns; the unconvertible value and the unwatched path add nothing, leaving four.
  EXPECT_TRUE(host_.AnnounceResource("/test-host/v1/settings/other", ResourceChange::kUpdate, SettingsValue("x", 9)));

  const std::vector<SettingsSeen> seen = module_->SettingsDeliveries();
  ASSERT_EQ(seen.size(), 4u);
  struct Expected {
    PluginResourceEventType type;
    const char* name;
    std::int32_t level;
  };
  // A delete carries no data, so its name is empty and its level 0.
  const Expected expected[] = {{PluginResourceEventType::Create, "first", 1},
                               {PluginResourceEventType::Update, "second", 2},
                               {PluginResourceEventType::Delete, "", 0},
                               {PluginResourceEventType::Create, "third", 3}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].uri, kSettingsPath);
    EXPECT_EQ(seen[i].type, expected[i].type);
    EXPECT_EQ(seen[i].value.name, expected[i].name);
    EXPECT_EQ(seen[i].value.level, expected[i].level);
  }
}

TEST_F(HostedResourceEvents, WatcherWhoseFirstGetFailsHearsTheNextChange) {
  // The first GET fails; the watcher stays subscribed, and the next change is its first delivery.
  host_.SetRestAnswer(kSettingsPath, Host::RestAnswer::Failure("Not found", 404));
  StartModule();
  EXPECT_EQ(Seen(), 0u);
  host_.ChangeResource(kSettingsPath, SettingsValue("late", 4));
  ASSERT_TRUE(WaitUntil([&] { return Seen() == 1; }));
  EXPECT_EQ(module_->SettingsDeliveries()[0].value.name, "late");
}

TEST_F(HostedResourceEvents, ChangesFromManyHostThreadsAllArrive) {
  StartModule();
  // Fifty changes with levels 0 to 49, each announced from host threads, and DrainEvents waits
  // until they have been delivered.
  for (int i = 0; i < 50; ++i) host_.ChangeResource(kSettingsPath, SettingsValue("n", i));
  host_.DrainEvents();
  const std::vector<SettingsSeen> seen = module_->SettingsDeliveries();
  ASSERT_EQ(seen.size(), 50u);
  std::vector<bool> levels(50);
  // Arrival order is not fixed, so levels are checked as a set; at() throws if a level falls
  // outside 0 to 49.
  for (const SettingsSeen& one : seen) levels.at(static_cast<std::size_t>(one.value.level)) = true;
  EXPECT_EQ(std::count(levels.begin(), levels.end(), true), 50);
}

TEST_F(HostedResourceEvents, PublishedResourcesGoOutUnderBothNames) {
  StartModule();
  // Records made while starting are dropped, so only the events the timer call causes are counted.
  host_.ClearRecords();
  // With a delay of zero, the later call makes the module publish its timers resource from a
  // timer, hence the wait for both events.
  const Host::FunctionAnswer answer =
      host_.CallFunction(TestModule::kLater, Host::FunctionRequest::Post("/test/v1/later")
                                                 .Argument("name", FlatValue::Text("tick"))
                                                 .Argument("delayMilliseconds", FlatValue::Signed(0)));
  ASSERT_FALSE(answer.failed) << answer.error;
  ASSERT_TRUE(WaitUntil([&] { return host_.SentEvents().size() == 2; }));
  const std::vector<Host::SentEvent> sent = host_.SentEvents();
  EXPECT_EQ(sent[0].name, "OnJsonApiEvent_test_v1_timers");
  EXPECT_EQ(sent[1].name, "OnJsonApiEvent");
  // count 1 is the first tick published; the map compares equal only if every field and value
  // matches.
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
  const std::vector<Host::SubscribeCall> subscriptions = host_.SubscribeCalls();
  ASSERT_FALSE(subscriptions.empty());
  // Stopping must unsubscribe every event the module subscribed: the three service-proxy events
  // and the settings event.
  host_.Stop();
  // The service-proxy events and the resource event alike.
  EXPECT_EQ(host_.ActiveSubscriptions(), std::vector<std::string>{});
  std::vector<std::string> unsubscribed;
  for (const Host::UnsubscribeCall& call : host_.UnsubscribeCalls()) unsubscribed.push_back(call.eventName);
  // Sorted because unsubscription order is not part of the check.
  std::sort(unsubscribed.begin(), unsubscribed.end());
  EXPECT_EQ(unsubscribed, (std::vector<std::string>{kSettingsEvent, "OnServiceProxyAsyncEvent",
                                                    "OnServiceProxyMethodEvent", "OnServiceProxyUuidEvent"}));
  // A host that delivers late, through what it was handed, reaches nothing:
  // the module is gone, and the delivery must not touch it.
  for (const Host::SubscribeCall& subscription : subscriptions)
    Host::PluginHost::DeliverTo(
        subscription, subscription.eventName,
        Host::ResourceEventPayload(kSettingsPath, ResourceChange::kUpdate, SettingsValue("late", 5)));
  // Deliveries through stale subscription records after the module is stopped must not throw out
  // to the host.
  EXPECT_TRUE(host_.EscapedExceptions().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
