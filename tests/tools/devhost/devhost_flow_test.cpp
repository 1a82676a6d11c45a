// The development host as its users meet it: the real program on a free port,
// driven over HTTP and /events through the whole verification flow, and
// stopped by a signal or the end of its input.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "devhost_process.h"

namespace Vexa::Devhost::Testing {
namespace {

const std::string kRoutes = "/qel-account-verification/v1";
const std::string kSession = "/qel-login/v1/session";
const std::string kConfig = "/qel-platform-config/v1/namespaces/AccountVerification";
const std::string kRegionLocale = "/vexaclient/region-locale";
// A signed-in session body. Its user name, not the one in an authenticate request, is what the
// password check later uses.
const std::string kSignedIn = R"({"state":"SUCCEEDED","summonerId":7,"accountId":9,"username":"ann"})";

// Returns the six digits after `"token":"` in a message, or an empty string when there is no such
// run. For example, `"token":"123456"` gives "123456", while `"token":"12345"` gives "". The
// caller's size check then fails instead of passing a short token on.
std::string TokenIn(const std::string& message) {
  std::smatch match;
  return std::regex_search(message, match, std::regex(R"re("token":"([0-9]{6})")re")) ? match[1].str() : "";
}

// The steps depend on their order: the feature is off until the session and configuration are put,
// send-token must come before verify, and invalidate must follow a verification to show its
// effect.
TEST(DevhostFlow, SignInEnableSendVerifyInvalidateThenStopOnSigterm) {
  DevhostProcess host;
  ASSERT_TRUE(host.started()) << host.Output();
  // The banner carries the chosen port, so matching it shows that the host printed its ready line
  // for this port.
  EXPECT_TRUE(
      host.WaitForOutput("try: curl http://127.0.0.1:" + std::to_string(host.port()) + kRoutes + "/is-verified"));
  // Connected before any change is made, so that the Create and Update events caused below can be
  // seen at all.
  EventClient events(host.port());
  ASSERT_TRUE(events.connected());

  // Every resource at once, the absent session as null rather than a 404.
  HttpAnswer answer = Request(host.port(), "GET", "/_devhost/resources");
  EXPECT_EQ(answer.status, 200u);
  // `rfind(x, 0) == 0` is a prefix test: the body must start with the session entry as null,
  // followed by the region-locale object.
  EXPECT_EQ(answer.body.rfind(R"({"/qel-login/v1/session":null,"/vexaclient/region-locale":{)", 0), 0u) << answer.body;
  EXPECT_NE(answer.body.find(R"(,")" + kConfig + R"(":{)"), std::string::npos) << answer.body;

  // The plug-in's memory as the host reads it: a started plug-in holds some.
  answer = Request(host.port(), "GET", "/_devhost/memory");
  EXPECT_EQ(answer.status, 200u);
  // bytesInUse and peakBytes must be nonzero (no leading zero), while the allocation and free
  // counts may be zero. The whole body, including the trailing newline, must match.
  const std::regex memory(R"(\{"bytesInUse":[1-9][0-9]*,"peakBytes":[1-9][0-9]*,)"
                          R"("allocations":[0-9]+,"frees":[0-9]+\}\n)");
  EXPECT_TRUE(std::regex_match(answer.body, memory)) << answer.body;

  // Feature off: the configuration's answer, without the service.
  answer = Request(host.port(), "GET", kRoutes + "/is-verified");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.contentType, "application/json");
  EXPECT_EQ(answer.body,
            R"({"message":"platform.config toggle disabled for this environment","status":200,"success":true})" "\n");

  // Sign in and switch the feature on; each change is in the plug-in when
  // the answer comes, and shows on /events.
  answer = Request(host.port(), "PUT", kSession, kSignedIn);
  EXPECT_EQ(answer.status, 200u) << answer.body;
  EXPECT_TRUE(events.WaitFor({R"("uri":"/qel-login/v1/session")", R"("eventType":"Create")", R"("source":"host")"}));
  answer = Request(host.port(), "PUT", kConfig, R"({"Enabled":true,"PasswordEnabled":true})");
  EXPECT_EQ(answer.status, 200u) << answer.body;
  EXPECT_TRUE(events.WaitFor({R"("eventType":"Update")", R"("uri":")" + kConfig}));
  // The configuration's own is-verified call: not verified yet.
  EXPECT_TRUE(events.WaitFor({R"("source":"plugin")", R"("message":"Account is not verified")"}));

  // The caller's locale is empty on purpose; the check on the sent message shows which locale was
  // used instead.
  answer = Request(host.port(), "POST", kRoutes + "/send-token", R"({"mediator":"sms","locale":"","device":"phone"})");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, R"({"message":"Token sent","smsTokenExpireDurationInSec":300,"status":200,"success":true})" "\n");
  // An empty optional means no matching message came, and the ASSERT stops the test before
  // dereferencing it.
  const std::optional<std::string> sent = events.WaitFor({R"("name":"DevhostServiceMessage")", R"("token":")"});
  ASSERT_TRUE(sent);
  // The locale is the plug-in's (the starting region-locale), not the caller's.
  EXPECT_NE(sent->find(R"("locale":"en_GB")"), std::string::npos) << *sent;
  const std::string token = TokenIn(*sent);
  // Six is the digit count TokenIn extracts, so any other size, including 0, means no token was
  // found.
  ASSERT_EQ(token.size(), 6u) << *sent;
  EXPECT_TRUE(host.WaitForOutput("sent token " + token));
  EXPECT_NE(Request(host.port(), "GET", "/_devhost/service").body.find(R"("token":")" + token + "\""),
            std::string::npos);

  // "000000x" has seven characters, so it cannot equal any six-digit token. The answer is a 400
  // body, not an error status check.
  answer = Request(host.port(), "POST", kRoutes + "/verify", R"({"mediator":"sms","token":"000000x"})");
  EXPECT_EQ(answer.body, R"({"message":"Invalid token","status":400,"success":false})" "\n");
  answer = Request(host.port(), "POST", kRoutes + "/verify", R"({"mediator":"sms","token":")" + token + "\"}");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.body, R"({"message":"Token verified","status":200,"success":true})" "\n");
  EXPECT_TRUE(events.WaitFor({R"("name":"OnJsonApiEvent")", R"("uri":"/qel-account-verification/v1/is-verified")",
                              R"("message":"Account is verified","status":200,"success":true)"}));
  EXPECT_EQ(Request(host.port(), "GET", kRoutes + "/is-verified").body,
            R"({"message":"Account is verified","status":200,"success":true})" "\n");

  // The password is checked with the session's user name.
  EXPECT_EQ(Request(host.port(), "POST", kRoutes + "/authenticate", R"({"username":"x","password":"letmein"})").body,
            R"({"message":"Authenticated","status":200,"success":true})" "\n");
  EXPECT_EQ(Request(host.port(), "GET", kRoutes + "/device").body,
            R"({"message":"sms:+44 20 7946 0000","status":200,"success":true})" "\n");

  answer = Request(host.port(), "POST", kRoutes + "/invalidate");
  EXPECT_EQ(answer.body,
            R"({"message":"Verification invalidated","smsTokenExpireDurationInSec":300,"status":200,"success":true})" "\n");
  // After invalidate, the service state must no longer contain `"verified":true`.
  EXPECT_EQ(Request(host.port(), "GET", "/_devhost/service").body.find(R"("verified":true)"), std::string::npos);

  // Signing out: the session is gone.
  EXPECT_EQ(Request(host.port(), "DELETE", kSession).status, 204u);
  // Signing out answers 204 with no body, and the session then reads as 404, unlike the null that
  // /_devhost/resources shows for it.
  EXPECT_EQ(Request(host.port(), "GET", kSession).status, 404u);
  EXPECT_TRUE(events.WaitFor({R"("eventType":"Delete")", R"("uri":"/qel-login/v1/session")"}));

  // Stop returns the exit status. The two log lines show that the stop came through the signal
  // handler and that shutdown completed.
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
  const std::string output = host.Output();
  EXPECT_NE(output.find("terminated; stopping"), std::string::npos) << output;
  EXPECT_NE(output.find("stopped ("), std::string::npos) << output;
}

TEST(DevhostFlow, EventsChosenBySubscription) {
  // The feature is on from the start, so send-token works without a configuration PUT that would
  // itself raise events.
  DevhostProcess host({"--config", R"({"Enabled":true,"PasswordEnabled":false})"});
  ASSERT_TRUE(host.started()) << host.Output();
  EventClient events(host.port());
  ASSERT_TRUE(events.connected());
  // After the subscription, only DevhostServiceMessage events should reach this client, as the
  // acknowledgement echoes.
  events.Send(R"({"subscribe":["DevhostServiceMessage"]})");
  ASSERT_TRUE(events.WaitFor({R"("name":"DevhostSubscribed")", R"("data":["DevhostServiceMessage"])"}));
  // The locale changes before the send, so en_US in the token message shows that the plug-in reads
  // the current region-locale.
  Request(host.port(), "PUT", kRegionLocale, R"({"region":"NA","locale":"en_US"})");
  Request(host.port(), "POST", kRoutes + "/send-token", R"({"mediator":"sms","locale":"","device":"phone"})");
  // The first message after the choice is the token: the resource change and
  // the plug-in's log lines were left out.
  const std::optional<std::string> next = events.WaitFor({});
  ASSERT_TRUE(next);
  EXPECT_NE(next->find(R"("name":"DevhostServiceMessage")"), std::string::npos) << *next;
  EXPECT_NE(next->find(R"("locale":"en_US")"), std::string::npos) << *next;

  // A message that is not JSON is answered with DevhostError rather than closing the connection.
  events.Send("not json");
  EXPECT_TRUE(events.WaitFor({R"("name":"DevhostError")"}));
  EXPECT_EQ(host.Stop(SIGINT), 0) << host.Output();
}

TEST(DevhostFlow, EndOfInputStops) {
  DevhostProcess host;
  ASSERT_TRUE(host.started()) << host.Output();
  // Called with 0 rather than a signal; the expected log line shows that the host stopped because
  // its input ended.
  EXPECT_EQ(host.Stop(0), 0) << host.Output();
  EXPECT_NE(host.Output().find("end of input; stopping"), std::string::npos);
}

// A slow service holds only the request waiting for it.
TEST(DevhostFlow, WaitingRouteHoldsOnlyItsOwnRequest) {
  // The scenario scripts the service answers. It uses a shorter device argument than the other
  // tests.
  DevhostProcess host({"--config", R"({"Enabled":true,"PasswordEnabled":false})", "--scenario", VEXA_DEVHOST_CASES "/slow_send.yaml"});
  ASSERT_TRUE(host.started()) << host.Output();
  const auto begun = std::chrono::steady_clock::now();
  // Launched asynchronously so the slow request is in flight while the others run. The lambda
  // captures `host` by reference, which is valid because `slow.get()` is called before `host` is
  // destroyed.
  std::future<HttpAnswer> slow = std::async(std::launch::async, [&] {
    return Request(host.port(), "POST", kRoutes + "/send-token", R"({"mediator":"sms","locale":"","device":"p"})");
  });
  // Meanwhile other requests are answered at once, the scripted ones in order.
  EXPECT_EQ(Request(host.port(), "GET", "/_devhost/bare").status, 200u);
  EXPECT_EQ(Request(host.port(), "GET", kRoutes + "/device").body,
            R"({"message":"first device","status":200,"success":true})" "\n");
  // The second and third device calls give the same error, so the scripted answer after the first
  // one repeats.
  EXPECT_EQ(Request(host.port(), "GET", kRoutes + "/device").body,
            R"({"message":"An error occured during device request","status":500,"success":false})" "\n");
  EXPECT_EQ(Request(host.port(), "GET", kRoutes + "/device").body,
            R"({"message":"An error occured during device request","status":500,"success":false})" "\n");
  // The 400 ms bound separates the two groups: every other request finished before it, and the
  // slow send-token only finished after it.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(400));
  const HttpAnswer answer = slow.get();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(400));
  EXPECT_EQ(answer.status, 200u);
  EXPECT_NE(answer.body.find(R"("message":"Token sent")"), std::string::npos) << answer.body;

  // An answer that arrives before the uuid is returned, and a failure.
  EXPECT_EQ(Request(host.port(), "POST", kRoutes + "/verify", R"({"mediator":"sms","token":"1"})").body,
            R"({"message":"early","status":200,"success":true})" "\n");
  // A scripted failure passes its status and message through, here 404 with no success field.
  const HttpAnswer failed = Request(host.port(), "POST", kRoutes + "/invalidate");
  EXPECT_EQ(failed.status, 404u);
  EXPECT_EQ(failed.body, R"({"message":"quota exceeded","status":404})" "\n");
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

TEST(DevhostFlow, StoppingWhileARouteWaitsAnswersIt) {
  DevhostProcess host({"--config", R"({"Enabled":true,"PasswordEnabled":false})", "--scenario", VEXA_DEVHOST_CASES "/never.json"});
  ASSERT_TRUE(host.started()) << host.Output();
  std::future<HttpAnswer> waiting =
      std::async(std::launch::async, [&] { return Request(host.port(), "POST", kRoutes + "/invalidate"); });
  // Stopping only after the proxy request has started makes sure the stop meets a waiting route,
  // not a request that has not arrived yet.
  ASSERT_TRUE(host.WaitForOutput("Started service proxy request: avs.accountverification.invalidate"));
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
  // The connection was cut: no answer, but no hang either.
  EXPECT_EQ(waiting.get().status, 0u);
}

// --record: the plug-in records the session into the file, secrets masked.
TEST(DevhostFlow, RecordsTheSession) {
  // Its own name: runs of the suite side by side do not share the file.
  const std::string file =
      ::testing::TempDir() + "devhost_record_test." + std::to_string(std::random_device{}()) + ".jsonl";
  // A file left over from an earlier run is removed first, so it cannot satisfy the checks below.
  std::remove(file.c_str());
  DevhostProcess host(
      {"--record", file, "--session", kSignedIn, "--config", R"({"Enabled":true,"PasswordEnabled":true})"});
  ASSERT_TRUE(host.started()) << host.Output();
  EXPECT_EQ(Request(host.port(), "POST", kRoutes + "/authenticate", R"({"username":"x","password":"letmein"})").status,
            200u);
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string recording = text.str();
  // Only the first line is searched for the recording marker, so it must be the file's header.
  EXPECT_NE(recording.substr(0, recording.find('\n')).find(R"("recording":"vexa-session")"), std::string::npos)
      << recording.substr(0, 200);
  EXPECT_NE(recording.find("/authenticate"), std::string::npos);
  // The password sent to /authenticate must not appear anywhere in the recording.
  EXPECT_EQ(recording.find("letmein"), std::string::npos);
  std::remove(file.c_str());
}

TEST(DevhostFlow, BadOptionsAndHelp) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{"--help"}, "--scenario FILE"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--port", "70000"}, "--port: not a port number: 70000"},
      {{"--log-level", "loud"}, "--log-level: one of okay, warn, error, always, none"},
      {{"--config", "{\"Enabled\":"}, "--config: Error:"},
      {{"--session", "/no/such/file.json"}, "--session: cannot read /no/such/file.json"},
      {{"--scenario", VEXA_DEVHOST_CASES "/bad_scenario.yaml"}, "methods.sendToken.timing"},
      {{"--plugin", "/no/such/library.so"}, "/no/such/library.so"},
      {{"--record", ""}, "--record: no file named"},
  };
  for (const Case& test : cases) {
    DevhostProcess host(test.arguments);
    // No case starts serving, including --help, which only prints usage.
    EXPECT_FALSE(host.started());
    const int status = host.Stop(SIGTERM);
    // Expected exit statuses: 0 for --help, 1 when the plug-in cannot be loaded, and 2 for every
    // other bad option.
    EXPECT_EQ(status, test.arguments[0] == "--help" ? 0 : test.arguments[0] == "--plugin" ? 1 : 2) << test.expected;
    EXPECT_NE(host.Output().find(test.expected), std::string::npos) << host.Output();
  }
}

}  // namespace
}  // namespace Vexa::Devhost::Testing
