// Handlers that throw through every kind of entry the host calls: the entry
// answers as it does on failure, the exception is logged, and the process
// goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vexa/log/entry_guard.h"
#include "vexa/log/log.h"
#include "vexa/log/log_target.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/plugin_entry.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

// Packed record fields are read by value: a reference to one may be
// misaligned.
template <typename T>
T Val(T value) {
  // EXPECT_EQ binds its operands by const reference, so passing a packed field through this
  // by-value parameter gives gtest an aligned copy instead of the field itself.
  return value;
}

// Lines logged while no host log target is installed.
class Lines final : public LogTarget {
 public:
  // The destructor's Unregister takes the target back out of the log, so nothing writes into
  // messages once the test's local Lines is gone.
  Lines() { Configure(kLogOkay, 0, 0, "#M"); }
  ~Lines() override { Unregister(); }
  const char* Name() const override { return "GuardTestLines"; }
  bool Write(const LogRecord& record) override {
    // Write can be reached from whichever thread logs, so messages is appended under the lock the
    // base provides.
    std::lock_guard<Platform::CriticalSection> guard(lock_);
    messages.emplace_back(record.message);
    return true;
  }
  std::vector<std::string> messages;
};

// Builds the exact line a guard logs; for example Caught("truth", "no") yields "Exception caught
// at the host boundary in truth: no", and a throw that is not a std::exception shows the text
// "unknown exception".
std::string Caught(const char* entry, const char* text) {
  return std::string("Exception caught at the host boundary in ") + entry + ": " + text;
}

// Throws from the operation named in `where`.
class ThrowingModule : public AppModule {
 public:
  // Static because the entries under test destroy the module, so the count has to outlive it;
  // SetUp resets it for each test.
  static inline int destroyed = 0;
  // Names the override that throws; when it is empty none does.
  static inline std::string where;

  ~ThrowingModule() override { ++destroyed; }
  void RegisterApi() override {
    if (where == "RegisterApi") throw std::runtime_error("registration broke");
  }
  bool Start() override {
    if (where == "Start") throw std::runtime_error("start broke");
    // Throws an int rather than a std::exception, which the guard can only report as "unknown
    // exception".
    if (where == "Start anything") throw 5;
    return true;
  }
  void Shutdown() override {
    // The base shutdown runs first, so its cleanup is finished before the throw; the unsubscribe
    // count checked after StopPlugin depends on this order.
    AppModule::Shutdown();
    if (where == "Shutdown") throw std::runtime_error("shutdown broke");
  }
};

class EntryGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static state survives from one test to the next, so both are reset here.
    ThrowingModule::destroyed = 0;
    ThrowingModule::where.clear();
  }

  // The lines the host received, at level ERROR.
  std::vector<std::string> HostErrors() const {
    std::vector<std::string> errors;
    // Only ERROR-level lines count, so other lines the plug-in writes to the host do not disturb
    // the comparisons.
    for (const auto& line : host_.LogLines())
      if (line.level == kLogError) errors.push_back(line.message);
    return errors;
  }

  Host::PluginHost host_{Host::ManualHost(), 0x77};
};

TEST_F(EntryGuards, StartPluginAnswersFalse) {
  // One standard exception and one non-standard throw, so both forms of the guard's message are
  // exercised.
  for (const char* where : {"Start", "Start anything"}) {
    SCOPED_TRACE(where);
    ThrowingModule::where = where;
    // Cleared on each iteration so that HostErrors holds only the lines of this start.
    host_.recorder().Clear();
    ThrowingModule* module = CreateModule<ThrowingModule>();
    PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
    RunHandshake(*module, record, "guarded");
    // The guarded StartPlugin answers 0 on a throw, as for a start that failed; a successful start
    // answers 1.
    EXPECT_EQ(StartPlugin(module, &host_.services()), 0);
    // The host log target was installed before Start ran, so the host hears
    // of it.
    EXPECT_EQ(HostErrors(), std::vector<std::string>{Caught(
                                "StartPlugin", where == std::string("Start") ? "start broke" : "unknown exception")});
    // A failed start still leaves a module for StopPlugin to destroy, which is why the two
    // iterations end with destroyed at 2.
    StopPlugin(module);
  }
  EXPECT_EQ(ThrowingModule::destroyed, 2);
}

TEST_F(EntryGuards, StopPluginDestroysTheObjectWhateverShutdownThrew) {
  ThrowingModule* module = CreateModule<ThrowingModule>();
  PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*module, record, "guarded");
  // where is still empty here, so Start succeeds; the Shutdown throw is armed only afterwards.
  ASSERT_EQ(StartPlugin(module, &host_.services()), 1);
  ThrowingModule::where = "Shutdown";
  host_.recorder().Clear();
  StopPlugin(module);
  EXPECT_EQ(ThrowingModule::destroyed, 1);
  EXPECT_EQ(HostErrors(), std::vector<std::string>{Caught("StopPlugin", "shutdown broke")});
  // Subscriptions were taken back before the throw.
  EXPECT_EQ(host_.UnsubscribeCalls().size(), 3u);
}

TEST_F(EntryGuards, TheEntryPointLeavesTheRecordAsItWas) {
  // No host log target exists while the entry point runs, so the guard's line lands in this local
  // target instead of the host.
  Lines lines;
  ThrowingModule::where = "RegisterApi";
  // Non-zero minor and patch make any write the failed entry made to the version fields visible.
  PluginHandshake record{18, 1, 2, nullptr, nullptr, nullptr, nullptr};
  LoadModule<ThrowingModule>(&record, "guarded");
  EXPECT_EQ(Val(record.major), 18u);
  EXPECT_EQ(Val(record.minor), 1u);
  EXPECT_EQ(Val(record.patch), 2u);
  EXPECT_EQ(Val(record.pluginInterface), nullptr);
  EXPECT_EQ(Val(record.plugin), nullptr);
  EXPECT_EQ(Val(record.shortName), nullptr);
  EXPECT_EQ(Val(record.bindingTable), nullptr);
  // The module built for the failed registration is destroyed inside the entry point itself.
  EXPECT_EQ(ThrowingModule::destroyed, 1);
  EXPECT_EQ(lines.messages, std::vector<std::string>{Caught("the entry point", "registration broke")});

  // The same entry with nothing thrown fills the record; a null one is ignored.
  ThrowingModule::where.clear();
  // A null record must not build a module that gets destroyed, or destroyed would not be exactly 2
  // at the end.
  LoadModule<ThrowingModule>(nullptr, "guarded");
  LoadModule<ThrowingModule>(&record, "guarded");
  ASSERT_NE(Val(record.plugin), nullptr);
  // Destroys the module loaded just above, taking destroyed from 1 to 2.
  StopPlugin(Val(record.plugin));
  EXPECT_EQ(ThrowingModule::destroyed, 2);
}

TEST_F(EntryGuards, EventDeliveryDropsWhatAHandlerThrew) {
  AppModule* module = CreateModule<AppModule>();
  PluginHandshake record{18, 0, 0, nullptr, nullptr, nullptr, nullptr};
  RunHandshake(*module, record, "guarded");
  ASSERT_EQ(StartPlugin(module, &host_.services()), 1);
  int calls = 0;
  // The first delivery throws a std::runtime_error and the second an int, so the same event logs
  // both message forms.
  module->AddEventHandler("OnThrowing", AppModule::ResourceHandler([&calls](const Resource&) {
                            if (++calls == 1) throw std::runtime_error("handler broke");
                            throw 3;
                          }));
  module->AddEventHandler("OnProxyThrowing", AppModule::ServiceProxyHandler([](const PluginServiceProxyResponse&) {
                            throw std::logic_error("proxy handler broke");
                          }));
  host_.recorder().Clear();

  BindingProperty payload;
  payload.GetField("uri").SetString("/x");
  // Delivery still reports success although the handler threw: the guard logs the exception and
  // swallows it.
  ASSERT_TRUE(host_.DeliverEvent("OnThrowing", Testing::FlatOf(payload)));
  ASSERT_TRUE(host_.DeliverEvent("OnThrowing", Testing::FlatOf(payload)));
  ASSERT_TRUE(host_.DeliverEvent("OnProxyThrowing", Testing::FlatOf(payload)));
  // Both deliveries reached the handler, so a throw does not remove it from its event.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(HostErrors(), (std::vector<std::string>{Caught("resource event delivery", "handler broke"),
                                                    Caught("resource event delivery", "unknown exception"),
                                                    Caught("service-proxy event delivery", "proxy handler broke")}));
  StopPlugin(module);
}

// The shape of a timer delivery: a HostTimerCallback the host calls with the
// context it was given.
struct Timer {
  int runs = 0;
};
// Because of noexcept an escaping exception would end the process, so the body runs inside
// GuardVoidEntry, which logs and returns.
void VEXA_CDECL FireTimer(void* context) noexcept {
  GuardVoidEntry("timer delivery", [context] {
    // Incremented before the throw, so runs at 1 shows the body ran before the guard caught its
    // exception.
    ++static_cast<Timer*>(context)->runs;
    throw std::runtime_error("timer broke");
  });
}

TEST_F(EntryGuards, TheGuardsOfEachShape) {
  Lines lines;
  Timer timer;
  // Called through the callback type, as the host calls a timer.
  const HostTimerCallback callback = &FireTimer;
  callback(&timer);
  EXPECT_EQ(timer.runs, 1);

  // On a throw GuardTruthEntry answers 0; otherwise it passes on what the body returned, here 1.
  EXPECT_EQ(GuardTruthEntry("truth", []() -> std::uint8_t { throw std::runtime_error("no"); }), 0);
  EXPECT_EQ(GuardTruthEntry("truth", []() -> std::uint8_t { return 1; }), 1);

  std::string answer = "untouched";
  // GuardRecordEntry hands the exception text to the failure callback, which writes it into the
  // caller's answer.
  GuardRecordEntry(
      "record", [] { throw std::runtime_error("record broke"); }, [&answer](const char* text) { answer = text; });
  EXPECT_EQ(answer, "record broke");
  // A failure answer that throws in turn is dropped as well.
  GuardRecordEntry(
      "record", [] { throw 1; }, [](const char*) { throw 2; });

  // Lines appear in call order; the failure callback's own throw of 2 adds no line, so the second
  // record case logs only once.
  EXPECT_EQ(lines.messages,
            (std::vector<std::string>{Caught("timer delivery", "timer broke"), Caught("truth", "no"),
                                      Caught("record", "record broke"), Caught("record", "unknown exception")}));
}

}  // namespace
}  // namespace Vexa
