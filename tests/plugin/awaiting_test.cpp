// Awaiting a future by handing the thread back to the host, single yields, and
// timers: their delays, their records, and deliveries the host makes late.
#include "vexa/plugin/awaiting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "vexa/binding/types/type_identifier.h"
#include "vexa/log/log.h"
#include "vexa/platform/platform.h"
#include "vexa/platform/process.h"
#include "vexa/plugin/module_lifetime.h"
#include "tests/support/aborted.h"
#include "tests/plugin/module_on_host.h"

namespace Vexa {
namespace {

using Host::WaitStep;

// A wait call without its thread, to compare whole sequences.
struct Wait {
  WaitStep step;
  std::string label;
  std::uint32_t flag = 0;
  friend bool operator==(const Wait&, const Wait&) = default;
};

std::vector<Wait> Waits(const Host::PluginHost& host) {
  std::vector<Wait> waits;
  for (const Host::WaitCall& call : host.WaitCalls()) waits.push_back({call.step, call.label, call.flag});
  return waits;
}

class Awaiting : public Testing::ModuleOnHost<> {};

TEST_F(Awaiting, AReadyFutureMakesNoHostCall) {
  std::promise<MaybeType<Failure, int>> promise;
  promise.set_value(7);
  MaybeType<Failure, int> value = module_->Await(promise.get_future());
  ASSERT_TRUE(value.HasValue());
  EXPECT_EQ(value.Value(), 7);
  EXPECT_TRUE(host_.WaitCalls().empty());
}

TEST_F(Awaiting, EachTurnNotReadyYieldsInsideOneLabelledWait) {
  std::promise<MaybeType<Failure, int>> promise;
  int yields = 0;
  host_.EveryYield([&] {
    if (++yields == 3) promise.set_value(Failure("Timed out", 408));
  });
  MaybeType<Failure, int> value = module_->Await(promise.get_future());
  // A failure inside the future is the await's result.
  ASSERT_TRUE(value.HasFailure());
  EXPECT_EQ(value.GetFailure().Code(), 408);
  EXPECT_EQ(value.GetFailure().Message(), "Timed out");

  const std::string label = std::string("Wait: future<") + StaticType::Name<MaybeType<Failure, int>>() + ">";
  EXPECT_EQ(Waits(host_), (std::vector<Wait>{{WaitStep::kBegin, label, 0},
                                            {WaitStep::kYield, "", 0},
                                            {WaitStep::kYield, "", 0},
                                            {WaitStep::kYield, "", 0},
                                            {WaitStep::kEnd, "", 0}}));
}

TEST_F(Awaiting, AYieldIsOneLabelledTurn) {
  module_->Yield();
  EXPECT_EQ(Waits(host_),
            (std::vector<Wait>{{WaitStep::kBegin, "Wait: yield", 0}, {WaitStep::kYield, "", 0}, {WaitStep::kEnd, "", 0}}));
}

// Fatal reports end the process: watched from a child process (this program
// in one of its modes, see main.cpp), which must abort with `report` on its
// standard error.
void ExpectFatalChild(const char* mode, const std::string& report) {
  SCOPED_TRACE(mode);
  const Platform::ProcessResult result = Platform::RunProcess({Platform::ExecutableFileName(), mode});
  ASSERT_TRUE(result.started);
  Testing::ExpectAborted(result);
  EXPECT_NE(result.errorText.find(report), std::string::npos) << result.errorText;
}

TEST(AwaitFatal, AFutureWithoutAValueEndsTheProcess) {
  for (const char* mode : {"--await-without-state", "--await-broken-promise"})
    ExpectFatalChild(mode, "Expression: WXL-2G270T99");
}

// A route the builder refuses stops the load with a report that names it.
TEST(UnbuildableRoute, EndsTheLoadWithAReportNamingTheRoute) {
  ExpectFatalChild("--load-unbuildable-route",
                   "Expression: VIZ-2B0C7E11\n\nDescription: The route \"/shop/v1/items/{}\" of GetShopV1ItemsBy "
                   "cannot be built: the parameter at offset 15 has no name");
}

TEST_F(Awaiting, TimersAreHandedToTheHostWithTheirDelay) {
  int ran = 0;
  const std::int64_t now = AppModule::SteadyNowNanoseconds();
  module_->ScheduleCallback(
      "late", [&] { ++ran; }, now - 5'000'000'000);
  module_->ScheduleCallback(
      "soon", [&] { ran += 10; }, now + 2'000'000'000);
  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[0].name, "late");
  EXPECT_EQ(timers[0].delaySeconds, 0.0);
  EXPECT_EQ(timers[1].name, "soon");
  EXPECT_GT(timers[1].delaySeconds, 1.5);
  EXPECT_LE(timers[1].delaySeconds, 2.0);
  for (const auto& timer : timers) {
    EXPECT_EQ(timer.last, 0u);
    EXPECT_NE(timer.callback, nullptr);
  }
  EXPECT_EQ(module_->TimerCount(), 2u);

  EXPECT_EQ(host_.RunScheduledCallbacks(), 2u);
  EXPECT_EQ(ran, 11);
  EXPECT_EQ(module_->TimerCount(), 0u);

  // A second delivery of a timer that ran does nothing.
  Host::PluginHost::FireTimer(timers[0]);
  EXPECT_EQ(ran, 11);
}

TEST_F(Awaiting, ATimerWithoutACallableIsReportedAndForgotten) {
  module_->ScheduleCallback("empty", std::function<void()>(), 0);
  EXPECT_EQ(host_.RunScheduledCallbacks(), 1u);
  EXPECT_EQ(module_->TimerCount(), 0u);
  const std::vector<Host::LogLine> lines = host_.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogError);
  EXPECT_NE(lines[0].message.find("timer delivery"), std::string::npos) << lines[0].message;
}

TEST_F(Awaiting, ShutdownDropsTimersNotRun) {
  int ran = 0;
  module_->ScheduleCallback(
      "pending", [&] { ++ran; }, 0);
  module_->Shutdown();
  EXPECT_EQ(module_->TimerCount(), 0u);
  EXPECT_EQ(host_.RunScheduledCallbacks(), 1u);
  EXPECT_EQ(ran, 0);
  // Nothing is scheduled any more.
  module_->ScheduleCallback(
      "after", [&] { ++ran; }, 0);
  EXPECT_EQ(host_.ScheduledCallbacks().size(), 1u);
}

// What the host delivers after StopPlugin reaches freed memory no more: the
// timer and the event find no live module and do nothing.
TEST_F(Awaiting, DeliveriesAfterStopPluginDoNothing) {
  int ran = 0;
  module_->ScheduleCallback(
      "late", [&] { ++ran; }, 0);
  module_->AddEventHandler("OnLcdsEvent", AppModule::ResourceHandler([&](const Resource&) { ++ran; }));
  const std::optional<Host::SubscribeCall> subscription = host_.events().ActiveSubscription("OnLcdsEvent");
  ASSERT_TRUE(subscription);
  StopPlugin(module_);
  module_ = nullptr;

  EXPECT_EQ(host_.RunScheduledCallbacks(), 1u);
  BindingProperty payload;
  payload.GetField("uri").SetString("/x");
  HostValue flat = ToHostValue(payload);
  HostEvent event{};
  event.name = "OnLcdsEvent";
  std::memcpy(event.payload, &flat, sizeof flat);
  event.context = subscription->context;
  subscription->callback(&event);
  DestroyHostValue(flat);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace Vexa
