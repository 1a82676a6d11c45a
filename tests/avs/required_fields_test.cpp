// Every field of the account-verification types is required: a body, a service
// reply or a resource event that lacks one is refused, one missing field at a
// time, for every type in every direction it travels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/binding/value/property.h"
#include "vexa/codecs/json.h"
#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

// `json` (an object) without its member `field`, in the writer's field order.
std::string Without(const std::string& json, const std::string& field) {
  // Parses the object, copies every member except `field` into a fresh structure and writes that
  // back out, so the result follows the writer's field order. A name the object lacks drops
  // nothing and yields the whole object re-serialized.
  BindingResult parsed = FromJson(json);
  EXPECT_TRUE(parsed.Succeeded()) << json;
  BindingProperty kept;
  kept.MakeStructure();
  for (const auto& [name, value] : parsed.Value().Fields())
    if (name.text != field) kept.GetField(name.text).Assign(value);
  return ToJson(kept);
}

// Gives the top-level member names in the order the parsed structure yields them, so each test
// removes every field exactly once.
std::vector<std::string> FieldsOf(const std::string& json) {
  BindingResult parsed = FromJson(json);
  std::vector<std::string> names;
  for (const auto& [name, value] : parsed.Value().Fields()) names.push_back(name.text);
  return names;
}

// Each of the three POST bodies loses one field at a time; the binding layer refuses it with
// status 0, and its message names the parameter both alone and inside the native type name.
TEST(RequiredFields, ABodyWithoutAFieldIsRefusedBeforeTheServiceIsAsked) {
  struct Row {
    std::string path;
    std::string body;
    std::string argument;  // the parameter's name
  };
  const Row rows[] = {
      {kVerify, kVerifyBody, "VerifyRequest"},
      {kSendToken, kSendTokenBody, "SendTokenRequest"},
      {kAuthenticate, kAuthenticateBody, "AuthenticateRequest"},
  };
  AvsClient client;
  client.ServeResource(kConfigurationPath, kPasswordOn);
  ASSERT_TRUE(client.Start());
  // The configuration's start-up replies are delivered before the loop, so none can arrive during
  // a route call.
  client.DeliverQueuedReplies();
  for (const Row& row : rows) {
    for (const std::string& field : FieldsOf(row.body)) {
      SCOPED_TRACE(row.path + " without " + field);
      client.ClearRecords();
      // For example, kVerifyBody without "token" is sent as {"mediator":"sms"}, and the expected
      // error ends "required field 'token'.".
      const RouteReply reply = client.Call(Post(row.path, Without(row.body, field)));
      EXPECT_TRUE(reply.failed);
      EXPECT_EQ(reply.status, 0);
      EXPECT_EQ(reply.error, "Couldn't assign value to '" + row.argument + "' of type QelAccountVerification" +
                                 row.argument + " because the input structure doesn't have required field '" + field +
                                 "'.");
      // An empty record proves the refusal happened before the plug-in asked the service anything.
      EXPECT_TRUE(client.ServiceCalls().empty());
    }
  }
}

// Each service reply loses one field, and the route fails with 404 whose text quotes the partial
// payload and names the reply type. The device and isVerified routes instead turn the bad reply
// into a 500 answer.
TEST(RequiredFields, AReplyWithoutAFieldIsAFailedCall) {
  struct Row {
    const char* method;
    RouteCall call;
    std::string reply;  // complete
    std::string type;   // the reply type's native name, as the failure names it
  };
  const std::string answer = Answer(true, "ok", 200);
  const std::string tokenAnswer = TokenAnswer(true, "ok", 200, 120);
  const Row rows[] = {
      {"verifyToken", Post(kVerify, kVerifyBody), answer, "VerifyResponse"},
      {"sendToken", Post(kSendToken, kSendTokenBody), tokenAnswer, "SendTokenResponse"},
      {"invalidate", Post(kInvalidate), tokenAnswer, "InvalidateResponse"},
      {"authenticate", Post(kAuthenticate, kAuthenticateBody), answer, "AuthenticateResponse"},
  };
  for (const Row& row : rows) {
    for (const std::string& field : FieldsOf(row.reply)) {
      SCOPED_TRACE(std::string(row.method) + " without " + field);
      // A fresh client per case is needed because standing replies are registered before Start.
      AvsClient client;
      const std::string partial = Without(row.reply, field);
      client.ReplyTo(row.method, partial);
      client.ServeResource(kConfigurationPath, kPasswordOn);
      ASSERT_TRUE(client.Start());
      const RouteReply reply = client.Call(row.call);
      EXPECT_TRUE(reply.failed);
      EXPECT_EQ(reply.status, 404);
      const std::string expected = "Failed to deserialize response payload \"" + partial + "\" to a ";
      EXPECT_EQ(reply.error.substr(0, expected.size()), expected);
      EXPECT_NE(reply.error.find(row.type), std::string::npos) << reply.error;
      // A verify whose reply did not convert does not refresh the state.
      EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
    }
  }

  // The two routes that fold failures into their answers.
  for (const std::string& field : FieldsOf(answer)) {
    // Both replies miss the same field; kFeatureOn makes start-up ask isVerified, whose folded
    // error is announced once the queued reply is delivered.
    SCOPED_TRACE("device and isVerified without " + field);
    AvsClient client;
    client.ReplyTo("device", Without(answer, field));
    client.ReplyTo("isVerified", Without(answer, field));
    client.ServeResource(kConfigurationPath, kFeatureOn);
    ASSERT_TRUE(client.Start());
    client.DeliverQueuedReplies();
    const std::string isVerifiedError = Answer(false, "An error occured during IsVerified request", 500);
    EXPECT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{isVerifiedError});
    EXPECT_EQ(client.Call(Get(kDevice)).value, Answer(false, "An error occured during device request", 500));
  }
}

TEST(RequiredFields, AnEventWithoutAFieldNeverReachesItsWatcher) {
  // A complete session event; each pass below removes one of its four fields.
  const std::string session = R"({"accountId":9,"state":"SUCCEEDED","summonerId":7,"username":"ann"})";
  for (const std::string& field : FieldsOf(session)) {
    SCOPED_TRACE("session without " + field);
    AvsClient client;
    client.ServeResource(kConfigurationPath, kFeatureOff);
    ASSERT_TRUE(client.Start());
    // The event is accepted by the host even when the plug-in drops it, so only the unchanged
    // snapshot shows that it was refused.
    ASSERT_TRUE(client.ChangeResource(kSessionPath, PluginResourceEventType::Update, Without(session, field)));
    EXPECT_FALSE(client.plugin().Snapshot().loggedIn);
    EXPECT_EQ(client.plugin().Snapshot().sessionUsername, "");
    // The complete session gets through, and a Delete needs no data at all.
    ASSERT_TRUE(client.ChangeResource(kSessionPath, PluginResourceEventType::Update, session));
    EXPECT_TRUE(client.plugin().Snapshot().loggedIn);
    // Delete carries no data, yet it clears the logged-in state set by the complete Update.
    ASSERT_TRUE(client.ChangeResource(kSessionPath, PluginResourceEventType::Delete));
    EXPECT_FALSE(client.plugin().Snapshot().loggedIn);
  }

  // kPasswordOn has both flags true, so any partial update that got through would set the
  // remaining flag. For example, dropping "Enabled" leaves {"PasswordEnabled":true}, yet both
  // flags must stay false.
  for (const std::string& field : FieldsOf(kPasswordOn)) {
    SCOPED_TRACE("configuration without " + field);
    AvsClient client;
    client.ServeResource(kConfigurationPath, kFeatureOff);
    ASSERT_TRUE(client.Start());
    // Records from start-up are cleared so that only calls caused by the malformed update would
    // show.
    client.ClearRecords();
    ASSERT_TRUE(client.ChangeResource(kConfigurationPath, PluginResourceEventType::Update, Without(kPasswordOn, field)));
    EXPECT_FALSE(client.plugin().Snapshot().avsConfig.Enabled);
    EXPECT_FALSE(client.plugin().Snapshot().avsConfig.PasswordEnabled);
    EXPECT_TRUE(client.ServiceCalls().empty());
    EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
  }
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
