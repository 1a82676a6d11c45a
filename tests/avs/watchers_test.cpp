// The login session, the region and locale and the platform configuration,
// as the host reports them, and what the plug-in makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

// Short names for the three event kinds, so each row of the step tables below fits on one line.
constexpr auto kCreate = PluginResourceEventType::Create;
constexpr auto kUpdate = PluginResourceEventType::Update;
constexpr auto kDelete = PluginResourceEventType::Delete;

// Builds a session resource body. The arguments are spliced in without escaping, so a state or
// username must not contain a quote or backslash. A zero summonerId or accountId is used below for
// a sign-in that does not count.
std::string Session(const char* state, int summonerId, int accountId, const char* username) {
  return std::string(R"({"state":")") + state + R"(","summonerId":)" + std::to_string(summonerId) + R"(,"accountId":)" +
         std::to_string(accountId) + R"(,"username":")" + username + R"("})";
}

// The payload of the last service call.
std::string LastPayload(const AvsClient& client) {
  const std::vector<ServiceCall> calls = client.ServiceCalls();
  return calls.empty() ? "<none>" : calls.back().payload;
}

// Only the first three requested URLs are compared, so Start may read more afterwards.
// Subscriptions are checked by membership, not order, and Stop must leave none.
TEST_F(PluginTest, StartWatchesTheThreeResourcesInOrder) {
  StartWith(kFeatureOff);
  const std::vector<std::string> urls = client.RequestedUrls();
  ASSERT_GE(urls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(urls.begin(), urls.begin() + 3),
            (std::vector<std::string>{kSessionPath, kRegionLocalePath, kConfigurationPath}));
  const std::vector<std::string> subscribed = client.Subscriptions();
  for (const char* name : {"OnJsonApiEvent_qel-login_v1_session", "OnJsonApiEvent_vexaclient_region-locale",
                           "OnJsonApiEvent_qel-platform-config_v1_namespaces_AccountVerification"}) {
    EXPECT_NE(std::find(subscribed.begin(), subscribed.end(), name), subscribed.end()) << name;
  }
  client.Stop();
  EXPECT_TRUE(client.Subscriptions().empty());
}

// When none of the resources is served, the state stays at its defaults and nothing is asked or
// announced. GET is-verified then gives kConfigurationAnswer, the same answer a disabled
// configuration gives. A later configuration event is still applied.
TEST_F(PluginTest, NothingArrivesBeforeTheFirstEventWhenTheResourcesCannotBeRead) {
  StartWith(std::nullopt);
  const AVSState state = client.plugin().Snapshot();
  EXPECT_FALSE(state.loggedIn);
  EXPECT_FALSE(state.avsConfig.Enabled);
  EXPECT_EQ(state.region, "");
  EXPECT_TRUE(client.ServiceCalls().empty());
  EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
  EXPECT_EQ(Succeeds(Get(kIsVerified)), kConfigurationAnswer);

  ASSERT_TRUE(client.ChangeResource(kConfigurationPath, kUpdate, kFeatureOn));
  EXPECT_TRUE(client.plugin().Snapshot().avsConfig.Enabled);
}

// The username is taken only when the session becomes a sign-in: SUCCEEDED with a nonzero
// summonerId and accountId. Renaming while signed in keeps "first". Logging out or an error keeps
// the last name, and only Delete clears it to an empty string.
TEST_F(PluginTest, TheUserNameIsTakenWhenTheSessionSignsIn) {
  client.ReplyTo("authenticate", Answer(true, "welcome", 200));
  client.ServeResource(kSessionPath, Session("SUCCEEDED", 7, 9, "first"));
  StartWith(kPasswordOn);
  EXPECT_TRUE(client.plugin().Snapshot().loggedIn);

  struct Step {
    const char* name;
    PluginResourceEventType type;
    std::string data;
    bool loggedIn;
    std::string username;  // as authenticate sends it
  };
  // Each step starts from the state the previous one left. For example, "no summoner" after
  // "error" stays logged out and keeps "ann", because a zero summonerId is not a sign-in.
  // Reordering the rows changes the expected values.
  const Step steps[] = {
      {"renamed while signed in", kUpdate, Session("SUCCEEDED", 7, 9, "renamed"), true, "first"},
      {"data that does not convert", kUpdate, R"({"state":"ASLEEP","summonerId":7,"accountId":9,"username":"x"})", true,
       "first"},
      {"logging out", kUpdate, Session("LOGGING_OUT", 7, 9, "first"), false, "first"},
      {"signed in again as another", kUpdate, Session("SUCCEEDED", 7, 9, "ann"), true, "ann"},
      {"error", kUpdate, Session("ERROR", 7, 9, "ann"), false, "ann"},
      {"no summoner", kUpdate, Session("SUCCEEDED", 0, 9, "bob"), false, "ann"},
      {"no account", kUpdate, Session("SUCCEEDED", 7, 0, "bob"), false, "ann"},
      {"deleted", kDelete, "", false, ""},
      {"created", kCreate, Session("SUCCEEDED", 1, 2, "carl"), true, "carl"},
      {"in progress", kUpdate, Session("IN_PROGRESS", 1, 2, "carl"), false, "carl"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared per step, so the emptiness checks see only what this session change caused.
    client.ClearRecords();
    ASSERT_TRUE(client.ChangeResource(kSessionPath, step.type, step.data));
    // The session alone never asks the service nor touches the caches.
    EXPECT_TRUE(client.ServiceCalls().empty());
    EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
    EXPECT_EQ(client.plugin().Snapshot().loggedIn, step.loggedIn);
    // Authenticate is posted even when logged out, and its service payload is where the stored
    // username shows.
    Succeeds(Post(kAuthenticate, kAuthenticateBody));
    EXPECT_EQ(LastPayload(client), R"({"password":"hunter2","username":")" + step.username + R"("})");
  }
}

// Region and locale are read as members of the resource object. A missing member gives an empty
// text, and a number or boolean becomes its text. A non-object empties both, while Delete keeps
// the previous values, so "deleted" still shows NA.
TEST_F(PluginTest, TheLocaleFollowsTheRegionLocaleResource) {
  client.ReplyTo("sendToken", TokenAnswer(true, "sent", 200, 60));
  StartWith(kFeatureOn);

  struct Step {
    const char* name;
    PluginResourceEventType type;
    std::string data;
    std::string region;
    std::string locale;  // as send-token sends it
  };
  const Step steps[] = {
      {"created", kCreate, R"({"region":"EUW","locale":"de_DE"})", "EUW", "de_DE"},
      {"without a locale", kUpdate, R"({"region":"NA"})", "NA", ""},
      {"deleted", kDelete, "", "NA", ""},
      {"with more members", kUpdate, R"({"locale":"ko_KR","region":"KR","webRegion":"kr"})", "KR", "ko_KR"},
      {"members that are not texts", kUpdate, R"({"region":5,"locale":true})", "5", "true"},
      {"not an object", kUpdate, R"("EUW")", "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(client.ChangeResource(kRegionLocalePath, step.type, step.data));
    EXPECT_EQ(client.plugin().Snapshot().region, step.region);
    // The send-token payload is where the stored locale is checked.
    Succeeds(Post(kSendToken, kSendTokenBody));
    EXPECT_EQ(LastPayload(client), R"({"device":"phone","locale":")" + step.locale + R"(","mediator":"sms"})");
  }
}

// The steps run in order on one plug-in. Switching off announces and caches kConfigurationAnswer
// at once, while switching on only asks isVerified. That call is never answered, so the cache
// keeps kConfigurationAnswer through every later step. Delete and unconvertible data leave the
// configuration as it was, and a create with only the password step counts as disabled.
TEST_F(PluginTest, TheConfigurationGatesAndRefreshesTheVerificationState) {
  StartWith(std::nullopt);

  struct Step {
    const char* name;
    PluginResourceEventType type;
    std::string data;
    bool enabled;
    std::vector<std::string> methods;        // service methods asked
    std::vector<std::string> announcements;  // is-verified data sent
    std::string cached;                      // GET is-verified afterwards (which may ask again)
  };
  const Step steps[] = {
      {"switched off", kUpdate, kFeatureOff, false, {}, {kConfigurationAnswer}, kConfigurationAnswer},
      // The state known so far stands until the service replies.
      {"switched on", kUpdate, kFeatureOn, true, {"isVerified"}, {}, kConfigurationAnswer},
      {"deleted", kDelete, "", true, {}, {}, kConfigurationAnswer},
      {"data that does not convert",
       kUpdate,
       R"({"Enabled":[1],"PasswordEnabled":false})",
       true,
       {},
       {},
       kConfigurationAnswer},
      {"password step alone", kCreate, kPasswordOnly, false, {}, {kConfigurationAnswer}, kConfigurationAnswer},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    client.ClearRecords();
    ASSERT_TRUE(client.ChangeResource(kConfigurationPath, step.type, step.data));
    EXPECT_EQ(client.plugin().Snapshot().avsConfig.Enabled, step.enabled);
    std::vector<std::string> methods;
    for (const ServiceCall& call : client.ServiceCalls()) methods.push_back(call.method);
    EXPECT_EQ(methods, step.methods);
    EXPECT_EQ(client.IsVerifiedAnnouncements(), step.announcements);
    EXPECT_EQ(Succeeds(Get(kIsVerified)), step.cached);
  }
}

// With the feature already on at start, exactly one isVerified call goes out. Until it replies,
// GET is-verified gives kDefaultAnswer.
TEST_F(PluginTest, AFirstConfigurationThatEnablesLeavesStatus500UntilTheServiceReplies) {
  StartWith(kFeatureOn);
  ASSERT_EQ(client.ServiceCalls().size(), 1u);
  EXPECT_EQ(Succeeds(Get(kIsVerified)), kDefaultAnswer);
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
