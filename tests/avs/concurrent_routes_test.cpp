// Routes on several host threads at once, resource events meanwhile, and a
// stop while routes still wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

std::future<RouteReply> CallOnAnotherThread(AvsClient& client, RouteCall call) {
  return std::async(std::launch::async, [&client, call] { return client.Call(call); });
}

// Each waiting route gets the reply of its own service call, however the
// replies are ordered.
TEST_F(PluginTest, WaitingRoutesAnsweredOutOfOrderEachGetTheirOwnAnswer) {
  StartWith(kPasswordOn);
  const std::size_t before = client.ServiceCalls().size();
  const std::vector<RouteCall> calls{
      Post(kVerify, kVerifyBody),
      Post(kSendToken, kSendTokenBody),
      Post(kInvalidate),
      Get(kDevice),
      Post(kAuthenticate, kAuthenticateBody),
      Post(kSendToken, kSendTokenBody),
      Get(kDevice),
  };
  std::vector<std::future<RouteReply>> replies;
  for (const RouteCall& call : calls) replies.push_back(CallOnAnotherThread(client, call));
  const std::vector<ServiceCall> made = client.WaitForServiceCalls(before + calls.size());
  ASSERT_EQ(made.size(), before + calls.size());

  // Every reply names the call it answers; the last call made is answered
  // first.
  const auto replyOf = [&made](std::size_t i) {
    const std::string message = made[i].method + " " + made[i].uuid;
    const bool hasExpiry = made[i].method == "sendToken" || made[i].method == "invalidate";
    return hasExpiry ? TokenAnswer(true, message, 200, static_cast<int>(i)) : Answer(true, message, 200);
  };
  for (std::size_t i = made.size(); i-- > before;) client.Reply(made[i].uuid, {replyOf(i), ""});

  std::map<std::string, std::string> answers;  // uuid -> what its route answered
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].path);
    const RouteReply reply = replies[i].get();
    EXPECT_FALSE(reply.failed) << reply.error;
    answers[calls[i].path + " " + std::to_string(i)] = reply.value;
  }
  for (std::size_t i = before; i < made.size(); ++i) {
    const std::string expected = replyOf(i);
    bool found = false;
    for (const auto& [route, answer] : answers) found = found || answer == expected;
    EXPECT_TRUE(found) << "no route answered " << expected;
  }
}

// Stopping the plug-in while a route waits for the service ends the wait: the
// route answers, with "Finalizing".
TEST_F(PluginTest, RoutesWaitingWhenThePluginStopsAnswerFinalizing) {
  StartWith(kPasswordOn);
  const std::size_t before = client.ServiceCalls().size();
  std::vector<std::future<RouteReply>> replies;
  replies.push_back(CallOnAnotherThread(client, Post(kVerify, kVerifyBody)));
  replies.push_back(CallOnAnotherThread(client, Post(kAuthenticate, kAuthenticateBody)));
  replies.push_back(CallOnAnotherThread(client, Get(kDevice)));
  ASSERT_EQ(client.WaitForServiceCalls(before + 3).size(), before + 3);

  client.Stop();
  for (int i = 0; i < 2; ++i) {
    const RouteReply reply = replies[i].get();
    EXPECT_TRUE(reply.failed);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.error, "Finalizing");
  }
  const RouteReply device = replies[2].get();
  EXPECT_FALSE(device.failed) << device.error;
  EXPECT_EQ(device.value, Answer(false, "An error occured during device request", 500));
}

// The host may stop the plug-in from inside the yield of a waiting route: the
// route still answers, on a live object.
TEST_F(PluginTest, ARouteWhoseHostStopsThePluginWhileItWaitsAnswersFinalizing) {
  StartWith(kPasswordOn);
  client.OnNextYield([this] { client.Stop(); });
  const RouteReply reply = client.Call(Post(kAuthenticate, kAuthenticateBody));
  EXPECT_TRUE(reply.failed);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.error, "Finalizing");
}

// The state is written by resource events and read by routes on other
// threads; an operation copies what it needs under the plug-in's lock.
TEST_F(PluginTest, RoutesReadTheStateWhileEventsWriteIt) {
  client.ReplyTo("sendToken", TokenAnswer(true, "sent", 200, 60));
  client.ReplyTo("authenticate", Answer(true, "welcome", 200));
  StartWith(kPasswordOn);
  const std::string locales[] = {"de_DE-with-a-locale-too-long-to-fit-inline", "ko_KR-with-a-locale-too-long-too"};
  const std::string users[] = {"a-user-name-long-enough-to-be-allocated", "another-name-long-enough-to-allocate"};

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      client.ChangeResource(kRegionLocalePath, PluginResourceEventType::Update,
                            R"({"region":"R","locale":")" + locales[i % 2] + R"("})");
      client.ChangeResource(kSessionPath, PluginResourceEventType::Delete);
      client.ChangeResource(
          kSessionPath, PluginResourceEventType::Update,
          R"({"state":"SUCCEEDED","summonerId":1,"accountId":2,"username":")" + users[i % 2] + R"("})");
    }
  });
  std::vector<std::future<void>> readers;
  for (int r = 0; r < 3; ++r) {
    readers.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < 40; ++i) {
        client.Call(Post(kSendToken, kSendTokenBody));
        client.Call(Post(kAuthenticate, kAuthenticateBody));
        (void)client.plugin().Snapshot();
      }
    }));
  }
  for (auto& reader : readers) reader.get();
  stop = true;
  writer.join();

  // Every payload carries one whole value that the events wrote.
  for (const ServiceCall& call : client.ServiceCalls()) {
    if (call.method == "sendToken") {
      EXPECT_TRUE(call.payload == R"({"device":"phone","locale":")" + locales[0] + R"(","mediator":"sms"})" ||
                  call.payload == R"({"device":"phone","locale":")" + locales[1] + R"(","mediator":"sms"})" ||
                  call.payload == R"({"device":"phone","locale":"","mediator":"sms"})")
          << call.payload;
    } else if (call.method == "authenticate") {
      EXPECT_TRUE(call.payload == R"({"password":"hunter2","username":")" + users[0] + R"("})" ||
                  call.payload == R"({"password":"hunter2","username":")" + users[1] + R"("})" ||
                  call.payload == R"({"password":"hunter2","username":""})")
          << call.payload;
    }
  }
}

// A host may call back in while the plug-in calls it: the plug-in holds no
// lock of its own across its calls to the host.
TEST_F(PluginTest, TheHostMayCallBackInWhileThePluginCallsIt) {
  client.ReplyTo("sendToken", TokenAnswer(true, "sent", 200, 60));
  StartWith(kFeatureOff);
  const auto regionChange = [this] {
    client.ChangeResource(kRegionLocalePath, PluginResourceEventType::Update, R"({"region":"NA","locale":"en_US"})");
  };

  // While the is-verified announcement is being sent.
  client.OnNextHostCall(regionChange);
  EXPECT_EQ(Succeeds(Get(kIsVerified)), kConfigurationAnswer);
  EXPECT_EQ(client.plugin().Snapshot().locale, "en_US");

  // While the configuration's own announcement is being sent.
  client.OnNextHostCall([this] {
    client.ChangeResource(kSessionPath, PluginResourceEventType::Update,
                          R"({"state":"SUCCEEDED","summonerId":1,"accountId":2,"username":"ann"})");
  });
  ASSERT_TRUE(client.ChangeResource(kConfigurationPath, PluginResourceEventType::Update, kFeatureOff));
  EXPECT_EQ(client.plugin().Snapshot().sessionUsername, "ann");

  // While the service call is being made.
  ASSERT_TRUE(client.ChangeResource(kConfigurationPath, PluginResourceEventType::Update, kFeatureOn));
  client.OnNextHostCall([this] {
    client.ChangeResource(kRegionLocalePath, PluginResourceEventType::Update, R"({"region":"KR","locale":"ko_KR"})");
  });
  EXPECT_EQ(Succeeds(Post(kSendToken, kSendTokenBody)), TokenAnswer(true, "sent", 200, 60));
  EXPECT_EQ(client.plugin().Snapshot().locale, "ko_KR");
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
