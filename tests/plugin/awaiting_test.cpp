// Awaiting a future by handing the thread back to the host, single yields, and
// timers: their delays, their records, and deliveries the host makes late.
#include "plugin/awaiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>

#include "binding/types/type_identifier.h"
#include "log/log.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "plugin/module_lifetime.h"
#include "tests/plugin/started_module.h"

namespace Vexa {
namespace {

using Wait = Testing::FakeHostTable::Wait;
using WaitStep = Testing::FakeHostTable::WaitStep;

class Awaiting : public Testing::StartedModule<> {};

TEST_F(Awaiting, AReadyFutureMakesNoHostCall) {
  std::promise<MaybeType<Failure, int>> promise;
  promise.set_value(7);
  MaybeType<Failure, int> value = module_->Await(promise.get_future());
  ASSERT_TRUE(value.HasValue());
  EXPECT_EQ(value.Value(), 7);
  EXPECT_TRUE(host_.waits.empty());
}

TEST_F(Awaiting, EachTurnNotReadyYieldsInsideOneLabelledWait) {
  std::promise<MaybeType<Failure, int>> promise;
  int yields = 0;
  host_.onYield = [&] {
    if (++yields == 3) promise.set_value(Failure("Timed out", 408));
  };
  MaybeType<Failure, int> value = module_->Await(promise.get_future());
  // A failure inside the future is the await's result.
  ASSERT_TRUE(value.HasFailure());
  EXPECT_EQ(value.GetFailure().Code(), 408);
  EXPECT_EQ(value.GetFailure().Message(), "Timed out");

  const std::string label = std::string("Wait: future<") + StaticType::Name<MaybeType<Failure, int>>() + ">";
  EXPECT_EQ(host_.waits, (std::vector<Wait>{{WaitStep::Begin, label, 0},
                                            {WaitStep::Yield, "", 0},
                                            {WaitStep::Yield, "", 0},
                                            {WaitStep::Yield, "", 0},
                                            {WaitStep::End, "", 0}}));
}

TEST_F(Awaiting, AYieldIsOneLabelledTurn) {
  module_->Yield();
  EXPECT_EQ(host_.waits,
            (std::vector<Wait>{{WaitStep::Begin, "Wait: yield", 0}, {WaitStep::Yield, "", 0}, {WaitStep::End, "", 0}}));
}

// The await's fatal report ends the process: watched from a child process
// (this program, see main.cpp).
TEST(AwaitFatal, AFutureWithoutAValueEndsTheProcess) {
  for (const char* mode : {"--await-without-state", "--await-broken-promise"}) {
    SCOPED_TRACE(mode);
    const Platform::ProcessResult result = Platform::RunProcess({Platform::ExecutableFileName(), mode});
    ASSERT_TRUE(result.started);
#if defined(_WIN32)
    EXPECT_EQ(result.exitCode, 3);
#else
    EXPECT_TRUE(result.abnormal);
    EXPECT_EQ(result.exitCode, SIGABRT);
#endif
    EXPECT_NE(result.errorText.find("Expression: WXL-2G270T99"), std::string::npos) << result.errorText;
  }
}

TEST_F(Awaiting, TimersAreHandedToTheHostWithTheirDelay) {
  int ran = 0;
  const std::int64_t now = AppModule::SteadyNowNanoseconds();
  module_->ScheduleCallback(
      "late", [&] { ++ran; }, now - 5'000'000'000);
  module_->ScheduleCallback(
      "soon", [&] { ran += 10; }, now + 2'000'000'000);
  ASSERT_EQ(host_.timers.size(), 2u);
  EXPECT_EQ(host_.timers[0].name, "late");
  EXPECT_EQ(host_.timers[0].delay, 0.0);
  EXPECT_EQ(host_.timers[1].name, "soon");
  EXPECT_GT(host_.timers[1].delay, 1.5);
  EXPECT_LE(host_.timers[1].delay, 2.0);
  for (const auto& timer : host_.timers) {
    EXPECT_EQ(timer.zero, 0u);
    EXPECT_NE(timer.callback, nullptr);
  }
  EXPECT_EQ(module_->TimerCount(), 2u);

  EXPECT_EQ(host_.RunTimers(), 2u);
  EXPECT_EQ(ran, 11);
  EXPECT_EQ(module_->TimerCount(), 0u);

  // A second delivery of a timer that ran does nothing.
  host_.timers[0].callback(host_.timers[0].context);
  EXPECT_EQ(ran, 11);
}

TEST_F(Awaiting, ATimerWithoutACallableIsReportedAndForgotten) {
  module_->ScheduleCallback("empty", std::function<void()>(), 0);
  EXPECT_EQ(host_.RunTimers(), 1u);
  EXPECT_EQ(module_->TimerCount(), 0u);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0].level, kLogError);
  EXPECT_NE(host_.lines[0].message.find("timer delivery"), std::string::npos) << host_.lines[0].message;
}

TEST_F(Awaiting, ShutdownDropsTimersNotRun) {
  int ran = 0;
  module_->ScheduleCallback(
      "pending", [&] { ++ran; }, 0);
  module_->Shutdown();
  EXPECT_EQ(module_->TimerCount(), 0u);
  EXPECT_EQ(host_.RunTimers(), 1u);
  EXPECT_EQ(ran, 0);
  // Nothing is scheduled any more.
  module_->ScheduleCallback(
      "after", [&] { ++ran; }, 0);
  EXPECT_EQ(host_.timers.size(), 1u);
}

// What the host delivers after StopPlugin reaches freed memory no more: the
// timer and the event find no live module and do nothing.
TEST_F(Awaiting, DeliveriesAfterStopPluginDoNothing) {
  int ran = 0;
  module_->ScheduleCallback(
      "late", [&] { ++ran; }, 0);
  module_->AddEventHandler("OnLcdsEvent", AppModule::ResourceHandler([&](const Resource&) { ++ran; }));
  const Testing::FakeHostTable::Subscription subscription = host_.active.at("OnLcdsEvent");
  StopPlugin(module_);
  module_ = nullptr;

  EXPECT_EQ(host_.RunTimers(), 1u);
  BindingProperty payload;
  payload.GetField("uri").SetString("/x");
  HostValue flat = ToHostValue(payload);
  HostEvent event{};
  event.name = "OnLcdsEvent";
  std::memcpy(event.payload, &flat, sizeof flat);
  event.context = subscription.context;
  subscription.callback(&event);
  DestroyHostValue(flat);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace Vexa
