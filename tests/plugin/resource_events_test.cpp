// Resource watchers, the delivery of host events to handlers, and the events
// the module sends.
#include "plugin/resource_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "binding/types/type_registry.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::RestAnswer;
using Testing::FlatOf;
using Testing::PropertyOf;
// A registered host type with text fields only: easy to fill and to break.
using Session = PluginServiceProxyResponse;

constexpr const char* kSessionPath = "/qel-login/v1/session";
constexpr const char* kSessionEvent = "OnJsonApiEvent_qel-login_v1_session";

BindingProperty SessionValue(const std::string& uuid) {
  BindingProperty value;
  value.GetField("uuid").SetString(uuid);
  return value;
}

// A resource event's payload as the host sends it.
BindingProperty ResourcePayload(const std::string& uri, PluginResourceEventType type, const BindingProperty& data) {
  BindingProperty payload;
  payload.GetField("uri").SetString(uri);
  payload.GetField("eventType").SetSigned(static_cast<std::int64_t>(type));
  payload.GetField("data").Assign(data);
  return payload;
}

struct Seen {
  std::string uri;
  PluginResourceEventType type;
  std::string uuid;
};

class ResourceEvents : public Testing::ModuleOnHost<> {
 protected:
  void Watch() {
    module_->WatchResource<Session>(kSessionPath,
                                    [this](const std::string& uri, PluginResourceEventType type, const Session& value) {
                                      seen_.push_back({uri, type, value.uuid});
                                    });
  }

  std::vector<Seen> seen_;
};

TEST_F(ResourceEvents, AWatcherSubscribesAndGetsTheCurrentStateAtOnce) {
  host_.SetRestAnswer(kSessionPath, RestAnswer::Value(FlatOf(SessionValue("first"))));
  Watch();
  const std::vector<Host::SubscribeCall> subscribed = host_.SubscribeCalls();
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].eventName, kSessionEvent);
  EXPECT_EQ(subscribed[0].flags, 0u);
  const std::vector<Host::RestCall> requests = host_.RestCalls();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, 2u);
  EXPECT_EQ(requests[0].url, kSessionPath);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].uri, kSessionPath);
  EXPECT_EQ(seen_[0].type, PluginResourceEventType::Create);
  EXPECT_EQ(seen_[0].uuid, "first");
}

TEST_F(ResourceEvents, EventsReachTheWatcherOfTheirUri) {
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
    EXPECT_EQ(payload.FindField("eventType").GetString(), "Update");
    EXPECT_EQ(payload.FindField("data").FindField("uuid").GetString(), "verified");
  }
}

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
  const std::string label = std::string(64, 'x');  // owned by the first handler's copy below
  module_->AddEventHandler("OnLcdsEvent", AppModule::ResourceHandler([this, &calls, label](const Resource&) {
                             module_->AddEventHandler(
                                 "OnLcdsEvent",
                                 AppModule::ResourceHandler([&calls](const Resource&) { calls.push_back("second"); }));
                             // Still this handler's own state, after its
                             // record left the table.
                             calls.push_back(label);
                           }));
  const BindingProperty payload = ResourcePayload("/x", PluginResourceEventType::Update, BindingProperty());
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
  const std::optional<Host::SubscribeCall> subscription = host_.events().ActiveSubscription(kSessionEvent);
  ASSERT_TRUE(subscription);
  const BindingProperty payload = ResourcePayload(kSessionPath, PluginResourceEventType::Update, SessionValue("u"));

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Straight through the subscription, as a host that has not yet seen
      // an unsubscription would.
      HostValue flat = ToHostValue(payload);
      HostEvent event{};
      event.name = kSessionEvent;
      std::memcpy(event.payload, &flat, sizeof flat);
      event.context = subscription->context;
      while (!stop.load()) subscription->callback(&event);
      DestroyHostValue(flat);
    });
  }
  // The first GET delivered one; wait for the threads to be at work.
  while (handled.load() < 10) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    module_->Subscribe("/vexaclient/region-locale");
    module_->AddEventHandler(kSessionEvent, AppModule::ResourceHandler([&](const Resource&) { ++handled; }));
    module_->Unsubscribe("/vexaclient/region-locale");
  }
  module_->Shutdown();
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(module_->HasEventHandler(kSessionEvent));
  EXPECT_FALSE(module_->IsWatching(kSessionPath));
}

}  // namespace
}  // namespace Vexa
