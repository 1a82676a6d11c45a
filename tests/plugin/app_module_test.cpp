// The module's host side in-process: subscriptions, the handshake record and
// plug-in start, against the stand-in host's services.
#include "vexa/plugin/app_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vexa/binding/value/page_pool.h"
#include "vexa/binding/value/property.h"
#include "vexa/log/log.h"
#include "vexa/log/log_target.h"
#include "vexa/plugin/plugin_entry.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

// Packed record fields are read by value: a reference to one may be
// misaligned.
template <typename T>
T Val(T value) {
  return value;
}

using StartedModule = Testing::ModuleOnHost<>;

// A path maps to OnJsonApiEvent_ followed by its segments joined with underscores, so
// /qel-login/v1/session gives OnJsonApiEvent_qel-login_v1_session; only the first subscription to
// a name reaches the host, and later ones raise a count.
TEST_F(StartedModule, SubscriptionsAreCountedPerEventName) {
  module_->Subscribe("/qel-login/v1/session");
  module_->Subscribe("/qel-login/v1/session");
  const std::vector<Host::SubscribeCall> subscribed = host_.SubscribeCalls();
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].eventName, "OnJsonApiEvent_qel-login_v1_session");
  // The handle is the one the module got at start, and the context is the module itself.
  EXPECT_EQ(subscribed[0].moduleHandle, 0x77u);
  EXPECT_EQ(subscribed[0].context, module_);
  EXPECT_EQ(subscribed[0].flags, 0u);
  EXPECT_NE(subscribed[0].callback, nullptr);
  EXPECT_EQ(module_->SubscriptionCount("OnJsonApiEvent_qel-login_v1_session"), 2u);

  module_->Unsubscribe("/qel-login/v1/session");
  EXPECT_TRUE(host_.UnsubscribeCalls().empty());
  // The host is told only when the count drops to zero: the first Unsubscribe leaves one, and the
  // second ends it.
  module_->Unsubscribe("/qel-login/v1/session");
  ASSERT_EQ(host_.UnsubscribeCalls().size(), 1u);
  EXPECT_EQ(host_.UnsubscribeCalls()[0].eventName, "OnJsonApiEvent_qel-login_v1_session");
  EXPECT_EQ(host_.UnsubscribeCalls()[0].moduleHandle, 0x77u);

  // One more than was subscribed changes nothing.
  module_->Unsubscribe("/qel-login/v1/session");
  EXPECT_EQ(host_.UnsubscribeCalls().size(), 1u);
  EXPECT_EQ(module_->SubscriptionCount("OnJsonApiEvent_qel-login_v1_session"), 0u);
}

// /a/b/c/d yields the same name as /a/b/c, so the second Subscribe only raises the count and the
// host sees a single call.
TEST_F(StartedModule, PathsOfOneEventNameShareTheSubscription) {
  module_->Subscribe("/a/b/c/d");
  module_->Subscribe("/a/b/c");
  ASSERT_EQ(host_.SubscribeCalls().size(), 1u);
  EXPECT_EQ(host_.SubscribeCalls()[0].eventName, "OnJsonApiEvent_a_b_c");
}

// Shutdown ends every subscription the module holds, both the counted paths and the three
// service-proxy events subscribed at start, with one host call per name even for the path
// subscribed twice.
TEST_F(StartedModule, ShutdownUnsubscribesEverythingIncludingServiceProxyEvents) {
  module_->Subscribe("/qel-login/v1/session");
  module_->Subscribe("/qel-login/v1/session");
  module_->Subscribe("/vexaclient/region-locale");
  // The callback is kept before Shutdown so that the test can still deliver through it afterwards.
  const HostEventCallback deliver = host_.SubscribeCalls()[0].callback;
  module_->Shutdown();
  std::vector<std::string> names;
  for (const auto& call : host_.UnsubscribeCalls()) names.push_back(call.eventName);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"OnJsonApiEvent_qel-login_v1_session",
                                             "OnJsonApiEvent_vexaclient_region-locale", "OnServiceProxyAsyncEvent",
                                             "OnServiceProxyMethodEvent", "OnServiceProxyUuidEvent"}));
  EXPECT_EQ(module_->SubscriptionCount("OnJsonApiEvent_qel-login_v1_session"), 0u);

  // A late delivery finds no handler and is dropped, as are malformed ones.
  HostEvent event{};
  event.name = "OnJsonApiEvent_qel-login_v1_session";
  event.context = module_;
  deliver(&event);
  event.name = nullptr;
  deliver(&event);
  event.context = nullptr;
  deliver(&event);
  deliver(nullptr);
}

// A module that was never given host services returns quietly from every forwarder, Subscribe and
// Unsubscribe included, and Start still reports success.
TEST(AppModuleBeforeStart, ForwardersWithoutAHostDoNothing) {
  AppModule module;
  module.HostRequest(nullptr, nullptr);
  module.HostCall1(1, 2);
  module.HostSendEvent(nullptr);
  module.HostYield();
  module.HostBeginWait("Wait: yield", 0);
  module.HostEndWait();
  module.Subscribe("/a/b");
  module.Unsubscribe("/a/b");
  module.Shutdown();
  EXPECT_TRUE(module.Start());
}

TEST(Handshake, FillsTheRecordAndTheNames) {
  AppModule* module = CreateModule<AppModule>();
  // The record goes in as 18.3.0 and comes back as 18.0.0, while the module keeps the minor 3 it
  // was given as hostApiVersion.
  PluginHandshake record{18, 3, 0, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*module, record, "qel-account-verification");
  EXPECT_EQ(Val(record.major), 18u);
  EXPECT_EQ(Val(record.minor), 0u);
  EXPECT_EQ(Val(record.patch), 0u);
  EXPECT_EQ(Val(record.plugin), module);
  ASSERT_NE(Val(record.pluginInterface), nullptr);
  EXPECT_EQ(Val(record.pluginInterface->startPlugin), &StartPlugin);
  EXPECT_EQ(Val(record.pluginInterface->stopPlugin), &StopPlugin);
  EXPECT_EQ(Val(record.pluginInterface->getMemoryStats), &GetMemoryStats);
  ASSERT_NE(Val(record.shortName), nullptr);
  EXPECT_STREQ(Val(record.shortName), "qel-account-verification");
  // A module without an API of its own exports the binding layer's and the
  // host's built-ins, and no functions.
  ASSERT_EQ(Val(record.bindingTable), &module->bindingTable());
  EXPECT_EQ(Val(record.bindingTable->functions), nullptr);
  EXPECT_EQ(Val(record.bindingTable->functionCount), 0u);
  EXPECT_NE(Val(record.bindingTable->types), nullptr);
  // The counts match a fresh snapshot of the module's registry, so the table covers every type and
  // event registered.
  EXPECT_EQ(Val(record.bindingTable->typeCount), module->typeRegistry().TakeSnapshot().types.size());
  EXPECT_NE(Val(record.bindingTable->events), nullptr);
  EXPECT_EQ(Val(record.bindingTable->eventCount), module->typeRegistry().TakeSnapshot().events.size());

  EXPECT_EQ(module->hostApiVersion().minor, 3u);
  // From the short name the module derives a prefixed full name and a type-name prefix in which
  // each dash-separated word is capitalised and joined: qel-account-verification gives
  // QelAccountVerification.
  EXPECT_EQ(module->names().fullName, "tmk-be-qel-account-verification");
  EXPECT_EQ(module->typeNamePrefix(), "QelAccountVerification");
  EXPECT_EQ(module->categoryPath(), (std::vector<std::string>{"Plugins", "Plugin qel-account-verification"}));
  EXPECT_FALSE(module->finalizing());
  StopPlugin(module);
}

bool SameSettings(const LoggerSettings& a, const LoggerSettings& b) {
  return a.minimumLevel == b.minimumLevel && a.excludedCategories == b.excludedCategories &&
         a.builtInPlaces == b.builtInPlaces;
}

TEST(StartPlugin, InstallsTheHostLogTargetOnceAndBuildsTheUserAgent) {
  // The logger is global, so its settings are saved first to check that the last StopPlugin
  // restores them.
  const LoggerSettings before = Logger::SaveSettings();
  Host::PluginHost host(Host::ManualHost(), 0x77);
  AppModule* module = CreateModule<AppModule>();
  PluginHandshake record{18, 2, 1, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*module, record, "qel-account-verification");
  ASSERT_EQ(StartPlugin(module, &host.services()), 1);
  // Start logs nothing of its own.
  EXPECT_TRUE(host.LogLines().empty());

  // The user agent is built from the version the host passed in the record, 18.2.1, followed by
  // the short name in parentheses.
  EXPECT_EQ(module->userAgent(), "VexaClient/18.2.1 (qel-account-verification)");
  EXPECT_EQ(module->moduleHandle(), 0x77u);
  EXPECT_EQ(module->hostServices(), &host.services());
  // Starting sets the logger to kLogOkay and excludes kCategoryXtr; the host target has the same
  // level and no category masks of its own.
  EXPECT_EQ(Logger::MinimumLevel(), kLogOkay);
  EXPECT_EQ(Logger::ExcludedCategories(), kCategoryXtr);
  LogTarget* target = Logger::FindTarget("PluginLogTarget");
  ASSERT_NE(target, nullptr);
  EXPECT_STREQ(target->Format(), "#D| #L| #G| #M");
  EXPECT_EQ(target->minimumLevel(), kLogOkay);
  EXPECT_EQ(target->included(), 0u);
  EXPECT_EQ(target->excluded(), 0u);
  // The console targets are taken out while the host target is in place; the check after stop
  // shows that they come back.
  EXPECT_EQ(Logger::FindTarget("StdErrLogTarget"), nullptr);
  EXPECT_EQ(Logger::FindTarget("DebuggerConsoleLogTarget"), nullptr);

  // Level and message, not the formatted line.
  host.recorder().Clear();
  Log(kLogOkay, kCategoryDbg, "hello %d", 7);
  const std::vector<Host::LogLine> lines = host.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogOkay);
  EXPECT_EQ(lines[0].message, "hello 7");

  // The three service-proxy events, with flags 1.
  ASSERT_EQ(host.SubscribeCalls().size(), 3u);
  for (const auto& call : host.SubscribeCalls()) {
    SCOPED_TRACE(call.eventName);
    EXPECT_EQ(call.flags, 1u);
    EXPECT_EQ(call.moduleHandle, 0x77u);
  }

  // A second module started while the first target is registered keeps it.
  Host::PluginHost other(Host::ManualHost(), 0x77);
  AppModule* second = CreateModule<AppModule>();
  PluginHandshake record2{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*second, record2, "second");
  ASSERT_EQ(StartPlugin(second, &other.services()), 1);
  EXPECT_EQ(Logger::FindTarget("PluginLogTarget"), target);
  StopPlugin(second);
  EXPECT_EQ(Logger::FindTarget("PluginLogTarget"), target);

  // The module that installed the target takes it away, and the logger is
  // as it was before: level, masks, and the console targets where they were.
  StopPlugin(module);
  EXPECT_EQ(Logger::FindTarget("PluginLogTarget"), nullptr);
  EXPECT_TRUE(SameSettings(Logger::SaveSettings(), before));
  // Stop unsubscribes the three service-proxy events it subscribed at start.
  ASSERT_EQ(host.UnsubscribeCalls().size(), 3u);
  host.recorder().Clear();
  Log(kLogError, kCategoryDbg, "after stop");
  EXPECT_TRUE(host.LogLines().empty());
}

// Repeated ten times because the race between the logging threads and StopPlugin may not show in a
// single round.
TEST(StopPlugin, NoLineReachesTheHostOnceItReturnsWhileOtherThreadsLog) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The host counts the lines it gets after it was told the plug-in stopped.
    std::atomic<bool> stopped{false};
    std::atomic<int> lines{0};
    std::atomic<int> linesAfterStop{0};
    Host::HostOptions options = Host::ManualHost();
    // Lines are counted in the sink rather than stored, since three threads log without pause.
    options.recordLogLines = false;
    Host::PluginHost host(options);
    host.SetLogSink([&](const Host::LogLine&) {
      ++lines;
      if (stopped.load()) ++linesAfterStop;
    });
    AppModule* module = CreateModule<AppModule>();
    PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
    RunHandshake(*module, record, "qel-account-verification");
    ASSERT_EQ(StartPlugin(module, &host.services()), 1);

    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&done] {
        while (!done.load()) Log(kLogOkay, kCategoryDbg, "busy");
      });
    while (lines.load() < 10) std::this_thread::yield();
    StopPlugin(module);
    // stopped is set only after StopPlugin returns, so any line the sink counts from then on was
    // delivered after the stop had finished.
    stopped = true;
    done = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(linesAfterStop.load(), 0);
  }
}

// StartPlugin returns 0 when the module or the services are null; StopPlugin and GetMemoryStats
// are called with null to show that they return.
TEST(StartPlugin, RefusesMissingArguments) {
  Host::PluginHost host;
  EXPECT_EQ(StartPlugin(nullptr, &host.services()), 0);
  AppModule* module = CreateModule<AppModule>();
  EXPECT_EQ(StartPlugin(module, nullptr), 0);
  StopPlugin(module);
  StopPlugin(nullptr);
  GetMemoryStats(nullptr, nullptr);
}

// The regions a large tree left empty go back to the system when the module
// is destroyed, rather than stay resident in the page pool's reserve.
TEST(StopPlugin, ReturnsThePagePoolsEmptyRegions) {
  AppModule* module = CreateModule<AppModule>();
  PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*module, record, "qel-account-verification");
  {
    BindingProperty large;
    for (int i = 0; i < 20000; ++i) {
      // Twenty thousand elements, each with a named string field, spread the tree over enough
      // page-pool regions that more than four are left empty once it goes out of scope.
      large.GetElement(i).GetField("name").SetString("name " + std::to_string(i));
    }
  }
  // The pool's statistics are global, so the check is relative: after stop the region count drops
  // by exactly the empty ones counted before.
  const PagePool::Statistics kept = PagePool::GetStatistics();
  ASSERT_GT(kept.emptyRegions, 4u);
  StopPlugin(module);
  const PagePool::Statistics returned = PagePool::GetStatistics();
  EXPECT_EQ(returned.emptyRegions, 0u);
  EXPECT_EQ(returned.regions, kept.regions - kept.emptyRegions);
}

}  // namespace
}  // namespace Vexa
