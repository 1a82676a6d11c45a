// The account's verification state: the cached answer of GET is-verified and
// the resource announced to the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

TEST_F(PluginTest, IsVerifiedAnswersWhatWasKnownBeforeItsOwnCall) {
  StartWith(kFeatureOn);                                  // the configuration asks once: uuid-1
  EXPECT_EQ(Succeeds(Get(kIsVerified)), kDefaultAnswer);  // uuid-2
  EXPECT_EQ(Succeeds(Get(kIsVerified)), kDefaultAnswer);  // uuid-3
  ASSERT_EQ(client.ServiceCalls().size(), 3u);
  EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());

  client.Reply("uuid-3", {Answer(true, "verified", 200), ""});
  EXPECT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{Answer(true, "verified", 200)});
  EXPECT_EQ(Succeeds(Get(kIsVerified)), Answer(true, "verified", 200));

  // Replies are taken as they come: an older call answered last decides.
  client.Reply("uuid-1", {Answer(false, "stale", 200), ""});
  EXPECT_EQ(Succeeds(Get(kIsVerified)), Answer(false, "stale", 200));
  // A failed call leaves the error in the cache.
  client.Reply("uuid-2", {"", "service down"});
  const std::string error = Answer(false, "An error occured during IsVerified request", 500);
  EXPECT_EQ(Succeeds(Get(kIsVerified)), error);
  EXPECT_EQ(client.IsVerifiedAnnouncements(),
            (std::vector<std::string>{Answer(true, "verified", 200), Answer(false, "stale", 200), error}));
}

TEST_F(PluginTest, AnAnnouncementGoesOutUnderBothNames) {
  StartWith(kFeatureOff);
  std::vector<std::string> names;
  std::vector<std::string> payloads;
  for (const SentEvent& event : client.SentEvents()) {
    names.push_back(event.name);
    payloads.push_back(event.json);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"OnJsonApiEvent_qel-account-verification_v1_is-verified", "OnJsonApiEvent"}));
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0], payloads[1]);
  EXPECT_EQ(payloads[0], R"({"data":)" + kConfigurationAnswer +
                             R"(,"eventType":"Update","uri":"/qel-account-verification/v1/is-verified"})");
}

// A verify, whatever the service said, announces the state known so far and
// then, when the fresh call replies, the new one.
TEST_F(PluginTest, VerifyAnnouncesTheKnownStateAndThenTheFreshOne) {
  client.ReplyTo("verifyToken", Answer(false, "wrong token", 403));
  StartWith(kFeatureOn);
  client.Reply("uuid-1", {Answer(false, "unverified", 200), ""});
  client.ClearRecords();

  EXPECT_EQ(Succeeds(Post(kVerify, kVerifyBody)), Answer(false, "wrong token", 403));
  EXPECT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{Answer(false, "unverified", 200)});
  const std::vector<ServiceCall> calls = client.ServiceCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].method, "isVerified");

  client.Reply(calls[1].uuid, {Answer(true, "verified", 200), ""});
  EXPECT_EQ(client.IsVerifiedAnnouncements(),
            (std::vector<std::string>{Answer(false, "unverified", 200), Answer(true, "verified", 200)}));
}

TEST_F(PluginTest, InvalidateWithTheFeatureOnLeavesTheStateAlone) {
  client.ReplyTo("invalidate", TokenAnswer(true, "gone", 200, 0));
  StartWith(kFeatureOn);
  client.Reply("uuid-1", {Answer(true, "verified", 200), ""});
  client.ClearRecords();

  EXPECT_EQ(Succeeds(Post(kInvalidate)), TokenAnswer(true, "gone", 200, 0));
  EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
  EXPECT_EQ(client.plugin().Snapshot().cachedIsVerified.message, "verified");
}

TEST_F(PluginTest, TheDeviceAnswerIsKeptButNeverAnnounced) {
  client.ReplyTo("device", Answer(true, "known device", 200));
  StartWith(kFeatureOn);
  client.ClearRecords();
  EXPECT_EQ(Succeeds(Get(kDevice)), Answer(true, "known device", 200));
  EXPECT_EQ(client.plugin().Snapshot().cachedDevice.message, "known device");

  // Switching off replaces it with the configuration's answer, and still
  // nothing goes out for the device.
  ASSERT_TRUE(client.ChangeResource(kConfigurationPath, PluginResourceEventType::Update, kFeatureOff));
  client.ClearRecords();
  EXPECT_EQ(Succeeds(Get(kDevice)), kConfigurationAnswer);
  EXPECT_TRUE(client.SentEvents().empty());
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
