// The six routes end to end: the client calls a function's dispatch entry, the
// plug-in asks the service through the host and answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avs/plugin_fixture.h"

namespace Vexa::Client::AVS::Testing {
namespace {

std::vector<std::string> MethodsCalled(const AvsClient& client) {
  std::vector<std::string> methods;
  for (const ServiceCall& call : client.ServiceCalls()) methods.push_back(call.method);
  return methods;
}

// Standing answers of the service, each telling its method apart.
void AnswerEveryMethod(AvsClient& client) {
  client.ReplyTo("isVerified", R"({"success":true,"message":"verified","status":200})");
  client.ReplyTo("device", R"({"success":true,"message":"known device","status":200})");
  client.ReplyTo("verifyToken", R"({"success":true,"message":"token ok","status":200})");
  client.ReplyTo("sendToken", R"({"success":true,"message":"sent","status":200,"smsTokenExpireDurationInSec":120})");
  client.ReplyTo("invalidate", R"({"success":true,"message":"gone","status":200,"smsTokenExpireDurationInSec":0})");
  client.ReplyTo("authenticate", R"({"success":true,"message":"welcome","status":200})");
}

struct GateRow {
  RouteCall call;
  std::string answer;
  std::vector<std::string> methods;        // service methods asked, in order
  std::vector<std::string> announcements;  // is-verified data sent, in order
};

// What each route does under a configuration; the service answers as
// AnswerEveryMethod says and the verification state is "verified" already.
std::vector<GateRow> GateRows(bool enabled, bool passwordEnabled) {
  const std::string verified = Answer(true, "verified", 200);
  if (!enabled) {
    return {
        {Get(kIsVerified), kConfigurationAnswer, {}, {kConfigurationAnswer}},
        {Post(kVerify, kVerifyBody), kDefaultAnswer, {}, {kConfigurationAnswer}},
        {Post(kSendToken, kSendTokenBody), kDefaultTokenAnswer, {}, {}},
        {Post(kInvalidate), kDefaultTokenAnswer, {}, {kConfigurationAnswer}},
        {Get(kDevice), kConfigurationAnswer, {}, {}},
        {Post(kAuthenticate, kAuthenticateBody), kDefaultAnswer, {}, {}},
    };
  }
  return {
      // The fresh call's reply is announced when it comes.
      {Get(kIsVerified), verified, {"isVerified"}, {verified}},
      // The state known before the fresh call, then the fresh call's reply.
      {Post(kVerify, kVerifyBody), Answer(true, "token ok", 200), {"verifyToken", "isVerified"}, {verified, verified}},
      {Post(kSendToken, kSendTokenBody), TokenAnswer(true, "sent", 200, 120), {"sendToken"}, {}},
      {Post(kInvalidate), TokenAnswer(true, "gone", 200, 0), {"invalidate"}, {}},
      {Get(kDevice), Answer(true, "known device", 200), {"device"}, {}},
      passwordEnabled
          ? GateRow{Post(kAuthenticate, kAuthenticateBody), Answer(true, "welcome", 200), {"authenticate"}, {}}
          : GateRow{Post(kAuthenticate, kAuthenticateBody), kDefaultAnswer, {}, {}},
  };
}

TEST(Routes, TheConfigurationDecidesWhetherTheServiceIsAsked) {
  struct Configuration {
    const char* name;
    std::optional<std::string> json;
    bool enabled;
    bool passwordEnabled;
  };
  const Configuration configurations[] = {
      {"never configured", std::nullopt, false, false},
      {"switched off", kFeatureOff, false, false},
      {"password step alone", kPasswordOnly, false, false},
      {"switched on", kFeatureOn, true, false},
      {"switched on with the password step", kPasswordOn, true, true},
  };
  for (const Configuration& configuration : configurations) {
    SCOPED_TRACE(configuration.name);
    AvsClient client;
    AnswerEveryMethod(client);
    if (configuration.json) client.ServeResource(kConfigurationPath, *configuration.json);
    ASSERT_TRUE(client.Start());
    client.DeliverQueuedReplies();  // the configuration's own is-verified call

    for (const GateRow& row : GateRows(configuration.enabled, configuration.passwordEnabled)) {
      SCOPED_TRACE(row.call.path);
      client.ClearRecords();
      const RouteReply reply = client.Call(row.call);
      client.DeliverQueuedReplies();
      EXPECT_FALSE(reply.failed) << reply.error;
      EXPECT_EQ(reply.status, 0);
      EXPECT_EQ(reply.value, row.answer);
      EXPECT_EQ(MethodsCalled(client), row.methods);
      EXPECT_EQ(client.IsVerifiedAnnouncements(), row.announcements);
    }
  }
}

TEST(Routes, ServiceCallsCarryTheirPayloads) {
  AvsClient client;
  AnswerEveryMethod(client);
  client.ServeResource(kConfigurationPath, kPasswordOn);
  client.ServeResource(kRegionLocalePath, R"({"region":"EUW","locale":"de_DE"})");
  client.ServeResource(kSessionPath, R"({"state":"SUCCEEDED","summonerId":7,"accountId":9,"username":"ann"})");
  ASSERT_TRUE(client.Start());
  client.DeliverQueuedReplies();
  client.ClearRecords();

  client.Call(Post(kVerify, kVerifyBody));
  client.Call(Post(kSendToken, kSendTokenBody));
  client.Call(Post(kInvalidate));
  client.Call(Get(kDevice));
  client.Call(Post(kAuthenticate, kAuthenticateBody));
  client.Call(Get(kIsVerified));

  std::vector<std::pair<std::string, std::string>> sent;
  for (const ServiceCall& call : client.ServiceCalls()) {
    EXPECT_EQ(call.service, "avs.accountverification");
    sent.emplace_back(call.method, call.payload);
  }
  const std::vector<std::pair<std::string, std::string>> expected{
      {"verifyToken", kVerifyBody},
      {"isVerified", ""},
      // The client's own locale, whatever the caller asked for.
      {"sendToken", R"({"device":"phone","locale":"de_DE","mediator":"sms"})"},
      {"invalidate", ""},
      {"device", ""},
      // The signed-in account's name, whatever the caller sent.
      {"authenticate", R"({"password":"hunter2","username":"ann"})"},
      {"isVerified", ""},
  };
  EXPECT_EQ(sent, expected);
}

TEST(Routes, RewritesUseEmptyTextsBeforeAnyResourceArrived) {
  AvsClient client;
  AnswerEveryMethod(client);
  client.ServeResource(kConfigurationPath, kPasswordOn);
  ASSERT_TRUE(client.Start());
  client.ClearRecords();

  client.Call(Post(kSendToken, kSendTokenBody));
  client.Call(Post(kAuthenticate, kAuthenticateBody));
  const std::vector<ServiceCall> calls = client.ServiceCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].payload, R"({"device":"phone","locale":"","mediator":"sms"})");
  EXPECT_EQ(calls[1].payload, R"({"password":"hunter2","username":""})");
}

// The service's own verdict travels as the answer: a refusal is not a failed
// route.
TEST(Routes, RepliesThatSayNoAreStillAnswers) {
  AvsClient client;
  for (const char* method : {"isVerified", "device", "verifyToken", "authenticate"})
    client.ReplyTo(method, Answer(false, "denied", 403));
  for (const char* method : {"sendToken", "invalidate"}) client.ReplyTo(method, TokenAnswer(false, "denied", 403, 5));
  client.ServeResource(kConfigurationPath, kPasswordOn);
  ASSERT_TRUE(client.Start());
  client.DeliverQueuedReplies();

  const std::string denied = Answer(false, "denied", 403);
  const std::pair<RouteCall, std::string> rows[] = {
      {Get(kIsVerified), denied},
      {Post(kVerify, kVerifyBody), denied},
      {Post(kSendToken, kSendTokenBody), TokenAnswer(false, "denied", 403, 5)},
      {Post(kInvalidate), TokenAnswer(false, "denied", 403, 5)},
      {Get(kDevice), denied},
      {Post(kAuthenticate, kAuthenticateBody), denied},
  };
  for (const auto& [call, answer] : rows) {
    SCOPED_TRACE(call.path);
    const RouteReply reply = client.Call(call);
    EXPECT_FALSE(reply.failed) << reply.error;
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.value, answer);
  }
}

// verify announces the state known before its fresh is-verified call, and the
// fresh reply announces itself. When that reply comes first (here before its
// uuid has even returned), the older state must not be announced after it:
// subscribers would be left on "not verified" while the plug-in knows better.
TEST(Routes, VerifyNeverAnnouncesAnOlderStateAfterTheFreshOne) {
  const std::string notVerified = Answer(false, "not verified", 200);
  const std::string verified = Answer(true, "verified", 200);
  AvsClient client;
  client.ReplyTo("isVerified", notVerified);
  client.ServeResource(kConfigurationPath, kFeatureOn);
  ASSERT_TRUE(client.Start());
  client.DeliverQueuedReplies();
  ASSERT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{notVerified});
  // Uuids are numbered over the client's whole life.
  const std::size_t callsSoFar = client.ServiceCalls().size();
  client.ClearRecords();

  const std::string verifyUuid = "uuid-" + std::to_string(callsSoFar + 1);
  const std::string isVerifiedUuid = "uuid-" + std::to_string(callsSoFar + 2);
  client.OnNextYield([&] {
    // The service verifies the token; the next thing the plug-in asks of the
    // host is the fresh is-verified call, and its reply overtakes the uuid.
    client.OnNextHostCall([&] { client.Reply(isVerifiedUuid, {verified, ""}); });
    client.Reply(verifyUuid, {Answer(true, "token ok", 200), ""});
  });
  const RouteReply reply = client.Call(Post(kVerify, kVerifyBody));
  EXPECT_FALSE(reply.failed) << reply.error;
  EXPECT_EQ(reply.value, Answer(true, "token ok", 200));
  EXPECT_EQ(MethodsCalled(client), (std::vector<std::string>{"verifyToken", "isVerified"}));
  EXPECT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{verified});
  EXPECT_EQ(client.Call(Get(kIsVerified)).value, verified);
}

struct FailureRow {
  const char* name;
  std::string error;    // the service's error text; "" for a payload instead
  std::string payload;  // used when error is ""
  std::string message;  // what the route sends
  bool messageIsPrefix = false;
};

TEST(Routes, FailedServiceCallsAnswer404WithTheFailuresText) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string longError = std::string(4093, 'x') + euro + "never sent";
  const FailureRow failures[] = {
      // The text is the service's, not a template.
      {"error with percent signs", "50% of quota used; %s %n %1", "", "50% of quota used; %s %n %1"},
      {"long error", longError, "", std::string(4093, 'x')},
      {"payload that is no JSON", "", "not json", "Failed to deserialize response payload \"not json\" to a ", true},
      {"payload of the wrong shape", "", R"({"success":"perhaps"})",
       R"(Failed to deserialize response payload "{"success":"perhaps"}" to a )", true},
  };
  const RouteCall calls[] = {Post(kVerify, kVerifyBody), Post(kSendToken, kSendTokenBody), Post(kInvalidate),
                             Post(kAuthenticate, kAuthenticateBody)};
  for (const FailureRow& failure : failures) {
    SCOPED_TRACE(failure.name);
    AvsClient client;
    for (const char* method : {"verifyToken", "sendToken", "invalidate", "authenticate", "device"}) {
      if (failure.error.empty()) {
        client.ReplyTo(method, failure.payload);
      } else {
        client.FailTo(method, failure.error);
      }
    }
    client.ServeResource(kConfigurationPath, kPasswordOn);
    ASSERT_TRUE(client.Start());

    for (const RouteCall& call : calls) {
      SCOPED_TRACE(call.path);
      client.ClearRecords();
      const RouteReply reply = client.Call(call);
      EXPECT_TRUE(reply.failed);
      EXPECT_EQ(reply.status, 404);
      if (failure.messageIsPrefix) {
        EXPECT_EQ(reply.error.substr(0, failure.message.size()), failure.message);
      } else {
        EXPECT_EQ(reply.error, failure.message);
      }
      EXPECT_EQ(reply.value, "");
      // A failed verify does not refresh the verification state.
      EXPECT_EQ(client.ServiceCalls().size(), 1u);
      EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
    }
    // The device route keeps its failures to itself.
    EXPECT_EQ(Answer(false, "An error occured during device request", 500), client.Call(Get(kDevice)).value);
  }
}

// A host that refuses the uuid request fails the call with its own status;
// the route still answers 404.
TEST(Routes, ARefusedServiceRequestAnswers404) {
  AvsClient client;
  client.ServeResource(kConfigurationPath, kPasswordOn);
  ASSERT_TRUE(client.Start());
  client.RefuseServiceCalls("Service unavailable");  // the host refuses with status 503

  for (const RouteCall& call : {Post(kVerify, kVerifyBody), Post(kSendToken, kSendTokenBody), Post(kInvalidate),
                                Post(kAuthenticate, kAuthenticateBody)}) {
    SCOPED_TRACE(call.path);
    const RouteReply reply = client.Call(call);
    EXPECT_TRUE(reply.failed);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.error, "Error response for POST /qel-login/v1/service-proxy-uuid-requests: Service unavailable");
  }
  EXPECT_EQ(client.Call(Get(kDevice)).value, Answer(false, "An error occured during device request", 500));

  // isVerified hears of its refused call from a timer, never from inside
  // the route.
  client.ClearRecords();
  EXPECT_EQ(client.Call(Get(kIsVerified)).value, kDefaultAnswer);
  EXPECT_TRUE(client.IsVerifiedAnnouncements().empty());
  EXPECT_EQ(client.RunTimers(), 1u);
  const std::string error = Answer(false, "An error occured during IsVerified request", 500);
  EXPECT_EQ(client.IsVerifiedAnnouncements(), std::vector<std::string>{error});
  EXPECT_EQ(client.Call(Get(kIsVerified)).value, error);
}

TEST(Routes, RequestsTheRestLayerRefuses) {
  AvsClient client;
  AnswerEveryMethod(client);
  client.ServeResource(kConfigurationPath, kPasswordOn);
  ASSERT_TRUE(client.Start());
  client.DeliverQueuedReplies();
  client.ClearRecords();

  auto withBody = [](RouteCall call, const char* contentType, const std::string& body) {
    call.contentType = contentType;
    call.body = body;
    return call;
  };
  RouteCall wrongMethod = Get(kVerify);
  RouteCall postToGet = Post(kIsVerified);
  RouteCall query = Get(kIsVerified + "?fresh=1");
  query.function = FunctionOf(kIsVerified);
  RouteCall queryOnPost = Post(kAuthenticate + "?username=x", kAuthenticateBody);
  queryOnPost.function = FunctionOf(kAuthenticate);

  struct Row {
    const char* name;
    RouteCall call;
    std::string error;
    std::int32_t status;
  };
  const Row rows[] = {
      {"wrong method", wrongMethod, "Invalid function", 404},
      {"POST to a GET route", postToGet, "Invalid function", 404},
      {"query on a literal path", query, "Invalid function", 404},
      {"query on a POST route", queryOnPost, "Invalid function", 404},
      {"unsupported content type", withBody(Post(kVerify), "text/plain", kVerifyBody), "Unsupported body content type",
       0},
      {"body that is no JSON", withBody(Post(kVerify), "application/json", "{\"mediator\":"), "", 0},
      {"body of the wrong shape", withBody(Post(kSendToken), "application/json", R"({"mediator":{"a":1}})"), "", 0},
      {"no body", Post(kAuthenticate), "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RouteReply reply = client.Call(row.call);
    EXPECT_TRUE(reply.failed);
    EXPECT_EQ(reply.status, row.status);
    if (!row.error.empty()) {
      EXPECT_EQ(reply.error, row.error);
    } else {
      EXPECT_FALSE(reply.error.empty());
    }
    EXPECT_EQ(reply.value, "");
  }
  EXPECT_TRUE(client.ServiceCalls().empty());

  // Bodies in the other encodings the REST layer reads reach the operation.
  const RouteReply yaml =
      client.Call(withBody(Post(kVerify), "application/x-yaml", "mediator: sms\ntoken: '123456'\n"));
  EXPECT_FALSE(yaml.failed) << yaml.error;
  ASSERT_FALSE(client.ServiceCalls().empty());
  EXPECT_EQ(client.ServiceCalls()[0].payload, kVerifyBody);
}

}  // namespace
}  // namespace Vexa::Client::AVS::Testing
