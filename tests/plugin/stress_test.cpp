// Many requests awaiting the service proxy at once on the host's threads,
// answered from several threads in random order (a quarter before their uuid
// has even returned), with timers firing and resource events arriving
// meanwhile; then the plug-in is stopped with requests still waiting. Every
// request that got an answer before the stop returns its own answer, every
// other one "Finalizing" (or its answer, when that raced the stop), and the
// whole run is clean under ThreadSanitizer (make test-tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/hosted_module.h"

namespace Vexa::RuntimeTest {
namespace {

using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionRequest;
using Host::ServiceProxyAnswer;
using Host::ServiceProxyCall;
using Host::ServiceProxyPlan;

constexpr int kRequests = 64;

// The id in a request payload such as {"id":12,"note":"n12"}.
int IdOf(const std::string& payload) {
  const std::size_t at = payload.find("\"id\":");
  return at == std::string::npos ? -1 : std::stoi(payload.substr(at + 5));
}

ServiceProxyAnswer AnswerFor(int id) {
  return {R"({"id":)" + std::to_string(id) + R"(,"echo":"answer )" + std::to_string(id) + R"("})", "200", ""};
}

Host::HostOptions StressOptions() {
  Host::HostOptions options;
  options.eventThreads = 4;
  // Sixty-four waiting threads yield all the time: keep counts, not lists,
  // and give each yield a real pause.
  options.recordYields = false;
  options.yieldPause = std::chrono::microseconds(500);
  return options;
}

class Stress : public RuntimeTest {
 protected:
  Stress() : RuntimeTest(StressOptions()) {}
};

TEST_F(Stress, WaitingRequestsAnsweredOutOfOrderThenStopped) {
  std::random_device seedSource;
  const unsigned seed = seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  host_.SetResource(kSettingsPath, FlatValue::Map({{"name", FlatValue::Text("s")}, {"level", FlatValue::Signed(0)}}));
  StartModule();
  // Every fourth request is answered from a host thread before its uuid goes
  // back; the others are held.
  host_.serviceProxy().SetResponder([](const ServiceProxyCall& call) {
    const int id = IdOf(call.payload);
    return id % 4 == 0 ? ServiceProxyPlan::BeforeUuid(AnswerFor(id)) : ServiceProxyPlan::Held();
  });

  std::vector<std::future<FunctionAnswer>> answers;
  for (int id = 0; id < kRequests; ++id)
    answers.push_back(host_.CallFunctionAsync(
        TestModule::kProxy, FunctionRequest::Post("/test/v1/proxy")
                                .Body("application/json", R"({"id":)" + std::to_string(id) + R"(,"note":"n"})")));

  // Timers and resource changes keep arriving until the end.
  std::atomic<bool> quiet{false};
  std::thread noise([&] {
    for (int round = 0; !quiet; ++round) {
      host_.ChangeResource(kSettingsPath,
                           FlatValue::Map({{"name", FlatValue::Text("s")}, {"level", FlatValue::Signed(round)}}));
      host_.CallFunctionAsync(TestModule::kLater, FunctionRequest::Post("/test/v1/later")
                                                      .Argument("name", FlatValue::Text("t"))
                                                      .Argument("delayMilliseconds", FlatValue::Signed(round % 3)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  auto ownAnswer = [&](int id) {
    SCOPED_TRACE("request " + std::to_string(id));
    ASSERT_EQ(answers[id].wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const FunctionAnswer answer = answers[id].get();
    EXPECT_TRUE(answer.released);
    EXPECT_FALSE(answer.failed) << answer.error;
    EXPECT_EQ(answer.value.TextOf("echo"), "answer " + std::to_string(id)) << answer.value.Describe();
  };

  const std::size_t held = kRequests - kRequests / 4;
  ASSERT_TRUE(host_.serviceProxy().WaitForHeld(held, std::chrono::seconds(60)));
  // The answers come while timers run and resources change.
  ASSERT_TRUE(WaitUntil([&] { return module_->TimersRun().size() >= 5 && module_->SettingsDeliveries().size() >= 5; },
                         std::chrono::seconds(60)));
  std::vector<ServiceProxyCall> calls = host_.serviceProxy().Held();
  ASSERT_EQ(calls.size(), held);
  std::shuffle(calls.begin(), calls.end(), random);
  // Those answered before their uuid came back are done without anyone else.
  std::set<int> answeredBeforeStop;
  for (int id = 0; id < kRequests; id += 4) {
    ownAnswer(id);
    answeredBeforeStop.insert(id);
  }

  // Half of the held requests are answered from four threads, in random
  // order, and are done before the stop.
  const std::size_t beforeStop = held / 2;
  {
    std::vector<std::thread> answering;
    for (std::size_t t = 0; t < 4; ++t)
      answering.emplace_back([&, t] {
        for (std::size_t i = t; i < beforeStop; i += 4)
          EXPECT_TRUE(host_.AnswerServiceProxy(calls[i].uuid, AnswerFor(IdOf(calls[i].payload))));
      });
    for (std::thread& thread : answering) thread.join();
  }
  for (std::size_t i = 0; i < beforeStop; ++i) {
    const int id = IdOf(calls[i].payload);
    ownAnswer(id);
    answeredBeforeStop.insert(id);
  }

  // A few more race the stop; the rest are still waiting when it comes.
  const std::size_t racing = held / 8;
  std::set<int> raced;
  std::vector<std::thread> racers;
  for (std::size_t i = beforeStop; i < beforeStop + racing; ++i) {
    raced.insert(IdOf(calls[i].payload));
    racers.emplace_back([&, i] { host_.AnswerServiceProxy(calls[i].uuid, AnswerFor(IdOf(calls[i].payload))); });
  }
  host_.Stop();
  for (std::thread& racer : racers) racer.join();
  quiet = true;
  noise.join();

  int completed = static_cast<int>(answeredBeforeStop.size());
  int finalized = 0;
  for (int id = 0; id < kRequests; ++id) {
    if (answeredBeforeStop.count(id)) continue;
    SCOPED_TRACE("request " + std::to_string(id));
    ASSERT_EQ(answers[id].wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const FunctionAnswer answer = answers[id].get();
    EXPECT_TRUE(answer.released);
    if (!answer.failed) {
      ++completed;
      EXPECT_EQ(answer.value.TextOf("echo"), "answer " + std::to_string(id)) << answer.value.Describe();
      EXPECT_TRUE(raced.count(id)) << "completed, yet never answered";
    } else {
      ++finalized;
      EXPECT_EQ(answer.error, "Finalizing");
    }
  }
  EXPECT_GE(finalized, static_cast<int>(held - beforeStop - racing));
  RecordProperty("completed", completed);
  RecordProperty("finalized", finalized);

  host_.DrainEvents();
  EXPECT_TRUE(host_.WaitForTimers(std::chrono::seconds(10)));
  EXPECT_TRUE(host_.ActiveSubscriptions().empty());
  EXPECT_TRUE(host_.OpenWaits().empty());
  EXPECT_EQ(host_.UnmatchedEndWaits(), 0u);
  EXPECT_TRUE(host_.EscapedExceptions().empty());
  EXPECT_GT(host_.TimersRun(), 0u);
}

}  // namespace
}  // namespace Vexa::RuntimeTest
