// Timers through the stand-in host: the delay the module asks for, the
// callable run on the host's timer thread once that delay has passed, and
// timers that outlive the module.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::FunctionRequest;

FunctionRequest Later(const std::string& name, std::int64_t milliseconds) {
  return FunctionRequest::Post("/test/v1/later")
      .Argument("name", FlatValue::Text(name))
      .Argument("delayMilliseconds", FlatValue::Signed(milliseconds));
}

class Timers : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    StartModule();
  }
};

TEST_F(Timers, RunOnTheHostsThreadAfterTheirDelay) {
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_FALSE(host_.CallFunction(TestModule::kLater, Later("slow", 40)).failed);
  ASSERT_FALSE(host_.CallFunction(TestModule::kLater, Later("past", -1000)).failed);
  ASSERT_TRUE(WaitUntil([&] { return module_->TimersRun().size() == 2; }));
  // The one already due runs first; the other not before its delay.
  EXPECT_EQ(module_->TimersRun(), (std::vector<std::string>{"past", "slow"}));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(40));

  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[0].name, "slow");
  EXPECT_GT(timers[0].delaySeconds, 0.03);
  EXPECT_LE(timers[0].delaySeconds, 0.04);
  EXPECT_EQ(timers[0].last, 0u);
  EXPECT_EQ(timers[1].name, "past");
  EXPECT_EQ(timers[1].delaySeconds, 0.0);
  EXPECT_TRUE(host_.WaitForTimers(std::chrono::seconds(5)));
  EXPECT_EQ(host_.TimersRun(), 2u);
}

TEST_F(Timers, ATimerFiredAfterStopDoesNothing) {
  ASSERT_FALSE(host_.CallFunction(TestModule::kLater, Later("never", 60000)).failed);
  const std::vector<Host::ScheduledCallback> timers = host_.ScheduledCallbacks();
  ASSERT_EQ(timers.size(), 1u);
  host_.Stop();
  // The host dropped it; one that fires anyway, through what it was handed,
  // must find nothing to run.
  Host::PluginHost::FireTimer(timers[0]);
  EXPECT_TRUE(host_.SentEvents().empty());
  EXPECT_TRUE(host_.EscapedExceptions().empty());
}

}  // namespace
}  // namespace Vexa::RuntimeTest
