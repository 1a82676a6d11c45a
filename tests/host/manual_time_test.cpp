// The host's manual clock: AdvanceTime runs what comes due, in the order due,
// on the test's thread, and nothing before its time.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "vexa/host/timers_and_yields.h"

namespace Vexa::Host {
namespace {

using namespace std::chrono_literals;

class ManualTime : public ::testing::Test {
 protected:
  // What a callback's context points to: its name, and the log of runs.
  struct Timer {
    ManualTime* test;
    std::string name;
    double rescheduleSeconds = -1;  // schedules "<name>+" this long after it ran, when not negative
  };

  static void VEXA_CDECL Run(void* context) {
    auto* timer = static_cast<Timer*>(context);
    timer->test->ran_.push_back(timer->name);
    if (timer->rescheduleSeconds >= 0) {
      timer->test->timers_.push_back(Timer{timer->test, timer->name + "+"});
      timer->test->Schedule(timer->test->timers_.back(), timer->rescheduleSeconds);
    }
  }

  void Schedule(Timer& timer, double seconds) { time_.Schedule({timer.name, &Run, &timer, seconds, 0}); }

  TimersAndYields time_{TimeOptions{false, std::chrono::microseconds(0), true}};
  std::deque<Timer> timers_;  // stable addresses for the contexts
  std::vector<std::string> ran_;
};

TEST_F(ManualTime, RunsWhatComesDueInTheOrderDue) {
  const struct {
    const char* name;
    double seconds;
  } scheduled[] = {{"late", 10}, {"soon", 1}, {"also-soon", 1}, {"now", 0}, {"negative", -5}, {"never", 1e9}};
  for (const auto& s : scheduled) {
    timers_.push_back(Timer{this, s.name});
    Schedule(timers_.back(), s.seconds);
  }
  // Nothing runs before it is asked to; a zero or negative delay is due at once.
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(time_.AdvanceTime(0s), 2u);
  EXPECT_EQ(ran_, (std::vector<std::string>{"now", "negative"}));
  EXPECT_EQ(time_.AdvanceTime(999ms), 0u);
  EXPECT_EQ(time_.AdvanceTime(1ms), 2u);
  EXPECT_EQ(time_.AdvanceTime(9s), 1u);
  EXPECT_EQ(ran_, (std::vector<std::string>{"now", "negative", "soon", "also-soon", "late"}));
  EXPECT_EQ(time_.TimersRun(), 5u);
  // A delay far off stays pending until every callback is run by hand.
  EXPECT_EQ(time_.RunScheduledCallbacks(), 1u);
  EXPECT_EQ(ran_.back(), "never");
}

TEST_F(ManualTime, WhatACallbackSchedulesCountsFromItsOwnTime) {
  timers_.push_back(Timer{this, "first", 2});
  Schedule(timers_.back(), 3);
  // first runs at 3 and schedules first+ for 5, which comes due within the advance.
  EXPECT_EQ(time_.AdvanceTime(5s), 2u);
  EXPECT_EQ(ran_, (std::vector<std::string>{"first", "first+"}));

  timers_.push_back(Timer{this, "second", 2});
  Schedule(timers_.back(), 1);
  // second runs at 6 and schedules second+ for 8: past this advance's end at 7.
  EXPECT_EQ(time_.AdvanceTime(2s), 1u);
  EXPECT_EQ(time_.AdvanceTime(1s), 1u);
  EXPECT_EQ(ran_.back(), "second+");
}

TEST_F(ManualTime, CancelledCallbacksNeverRun) {
  timers_.push_back(Timer{this, "dropped"});
  Schedule(timers_.back(), 1);
  time_.Cancel();
  EXPECT_EQ(time_.AdvanceTime(10s), 0u);
  EXPECT_TRUE(ran_.empty());
}

}  // namespace
}  // namespace Vexa::Host
