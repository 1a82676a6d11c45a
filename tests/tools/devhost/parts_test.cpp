// The development host's parts without a server: JSON both ways, the command
// line, scenarios and the simulated service.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/devhost/json_value.h"
#include "tools/devhost/options.h"
#include "tools/devhost/plugin_reloader.h"
#include "tools/devhost/simulated_service.h"

namespace Vexa::Devhost {
namespace {

using Host::AnswerTiming;
using Host::FlatValue;
using Host::ServiceProxyCall;
using Host::ServiceProxyPlan;

TEST(DevhostJson, TextsComeBackAsValidJson) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"b":[1,-2,2.5,true,null],"a":"x"})", R"({"a":"x","b":[1,-2,2.5,true,null]})"},
      {R"("quote \" backslash \\ tab \t nul \u0000")", R"("quote \" backslash \\ tab \u0009 nul \u0000")"},
      {"\"caf\xC3\xA9 \xE2\x82\xAC\"", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"\"del \x7F, then plain\"", "\"del \x7F, then plain\""},
      // Bytes that are not UTF-8 stand as U+FFFD each.
      {"\"a\xFF\xC0\x80z\"", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\""},
  };
  // An unparsable case stops the whole test through ASSERT_TRUE, with the parser's error shown.
  for (const Case& test : cases) {
    std::string error;
    std::optional<FlatValue> value = ParseJson(test.in, &error);
    ASSERT_TRUE(value) << test.in << ": " << error;
    EXPECT_EQ(ToJsonText(*value), test.out) << test.in;
  }
}

// A truncated document names an offset; 100000 opening brackets are refused with a fixed message
// while 100 still parse.
TEST(DevhostJson, RefusesWhatDoesNotParseOrNestsTooDeep) {
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\":", &error));
  EXPECT_NE(error.find("offset"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(ParseJson(std::string(100000, '[') + std::string(100000, ']'), &error));
  EXPECT_EQ(error, "Error: The document is nested too deeply.");
  EXPECT_TRUE(ParseJson(std::string(100, '[') + std::string(100, ']'), &error));
}

// ParseDocument reads YAML into the same FlatValue as JSON: 1 stays a number and two becomes a
// text; an unclosed flow list fails.
TEST(DevhostJson, DocumentsMayBeYaml) {
  std::string error;
  std::optional<FlatValue> value = ParseDocument("Enabled: true\nlist:\n  - 1\n  - two\n", &error);
  ASSERT_TRUE(value) << error;
  EXPECT_EQ(ToJsonText(*value), R"({"Enabled":true,"list":[1,"two"]})");
  EXPECT_FALSE(ParseDocument("a: [1, 2", &error));
}

// Both "--name=value" and "--name value" forms are read.
TEST(DevhostOptions, ReadsEveryOption) {
  Options options = DefaultOptions("lib.so");
  // Adjacent literals join "--config=" and the JSON into one argument, so argv has 17 entries.
  const char* argv[] = {"devhost",
                        "--port=0",
                        "--max-body",
                        "10",
                        "--log-level",
                        "warn",
                        "--session",
                        R"({"state":"SUCCEEDED"})",
                        "--config="
                        R"({"Enabled":true})",
                        "--password",
                        "pw",
                        "--plugin",
                        "x.so",
                        "--entry",
                        "load_x",
                        "--profile",
                        "p.yaml"};
  std::string error;
  ASSERT_TRUE(ParseOptions(static_cast<int>(std::size(argv)), argv, options, &error)) << error;
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.maxBody, 10u);
  EXPECT_EQ(options.logLevel, LogLevel::kWarn);
  EXPECT_EQ(ToJsonText(*options.session), R"({"state":"SUCCEEDED"})");
  EXPECT_EQ(ToJsonText(*options.config), R"({"Enabled":true})");
  // The starting values not given are the profile's.
  EXPECT_FALSE(options.regionLocale);
  EXPECT_EQ(options.password, "pw");
  EXPECT_EQ(options.plugin, "x.so");
  EXPECT_EQ(options.entry, "load_x");
  EXPECT_EQ(options.profile, "p.yaml");
  // The same options object is reused, so only the plug-in changes, from x.so to y.so; watch is
  // still false because no parse has yet given --watch.
  const char* positional[] = {"devhost", "y.so"};
  ASSERT_TRUE(ParseOptions(2, positional, options, &error)) << error;
  EXPECT_EQ(options.plugin, "y.so");
  // The last of --watch and --no-watch wins (make run passes --watch first).
  EXPECT_FALSE(options.watch);
  const char* watch[] = {"devhost", "--watch"};
  ASSERT_TRUE(ParseOptions(2, watch, options, &error)) << error;
  EXPECT_TRUE(options.watch);
  const char* noWatch[] = {"devhost", "--watch", "--no-watch"};
  ASSERT_TRUE(ParseOptions(3, noWatch, options, &error)) << error;
  EXPECT_FALSE(options.watch);

  // The usage text must name every option, including ones this test does not parse.
  const std::string usage = UsageText("vexa-devhost", DefaultOptions("lib.so"));
  for (const char* option : {"--plugin", "--entry", "--profile", "--port", "--max-body", "--log-level", "--session",
                             "--region-locale", "--config", "--scenario", "--password", "--watch", "--record", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Each load of the library records into a file of its own.
TEST(DevhostOptions, RecordingFileOfEachLoad) {
  // From the second load on, the load number goes before the last extension of the file name; a
  // dot in a folder name is not taken for one, and a name with no extension gets the number
  // appended.
  const struct {
    const char* first;
    unsigned load;
    const char* expected;
  } cases[] = {
      {"session.jsonl", 1, "session.jsonl"},
      {"session.jsonl", 2, "session.2.jsonl"},
      {"/tmp/a.b/session.jsonl", 3, "/tmp/a.b/session.3.jsonl"},
      {"session", 2, "session.2"},
  };
  for (const auto& test : cases) EXPECT_EQ(RecordingFileForLoad(test.first, test.load), test.expected) << test.first;
}

// Only the start of each error is compared, so messages may go on, as with the parser's detail
// after "--config: Error:".
TEST(DevhostOptions, RefusesBadValues) {
  struct Case {
    std::vector<const char*> arguments;
    std::string error;
  };
  // Covered here: negative or trailing characters in numbers, a missing value, a session that is
  // not an object, text after the JSON, and "load_" with no name after it. Also a second plug-in
  // given bare or after --plugin, fractional or non-finite durations, and a zero count.
  const Case cases[] = {
      {{"--port", "-1"}, "--port: not a port number: -1"},
      {{"--port", "8080x"}, "--port: not a port number: 8080x"},
      {{"--max-body", ""}, "--max-body: not a number of bytes: "},
      {{"--port"}, "--port needs a value"},
      {{"--session", "[1]"}, "--session: cannot read [1]"},
      {{"--config", "{\"a\":1}x"}, "--config: Error:"},
      {{"--verbose"}, "unknown option --verbose"},
      {{"--entry", "main"}, "--entry: not an entry point's name (load_...): main"},
      {{"--entry", "load_"}, "--entry: not an entry point's name (load_...): load_"},
      {{"a.so", "b.so"}, "a second plug-in: b.so"},
      {{"--plugin", "a.so", "b.so"}, "a second plug-in: b.so"},
      {{"--header-timeout", "-1"}, "--header-timeout: not a number of seconds: -1"},
      {{"--idle-timeout", "soon"}, "--idle-timeout: not a number of seconds: soon"},
      {{"--write-timeout", "1e99"}, "--write-timeout: not a number of seconds: 1e99"},
      {{"--write-timeout", "nan"}, "--write-timeout: not a number of seconds: nan"},
      {{"--min-body-rate", "1.5"}, "--min-body-rate: not a number of bytes a second: 1.5"},
      {{"--max-connections", "0"}, "--max-connections: not a positive number: 0"},
      {{"--allow-host", ""}, "--allow-host: not a host name: "},
      {{"--allow-host", "http://x/"}, "--allow-host: not a host name: http://x/"},
      {{"--watch=yes"}, "--watch takes no value"},
  };
  for (const Case& test : cases) {
    // ParseOptions expects the program name first, as in a real argv.
    std::vector<const char*> argv = {"devhost"};
    argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
    // Fresh options for each case, so no value carries over from an earlier one.
    Options options = DefaultOptions("lib.so");
    std::string error;
    EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, &error)) << test.error;
    EXPECT_EQ(error.substr(0, test.error.size()), test.error);
  }
}

// Seconds may be fractional: 0.25 becomes 250 ms and 3 becomes 3000 ms; --allow-host repeats and
// keeps its order, a port included.
TEST(DevhostOptions, ReadsTheServerLimits) {
  Options options = DefaultOptions("lib.so");
  const char* argv[] = {"devhost",          "--header-timeout=0.25", "--idle-timeout", "0",
                        "--write-timeout",  "3",                     "--min-body-rate", "100",
                        "--max-connections", "2",                    "--allow-host",   "devbox.lan",
                        "--allow-host",     "tunnel.example:443"};
  std::string error;
  ASSERT_TRUE(ParseOptions(static_cast<int>(std::size(argv)), argv, options, &error)) << error;
  EXPECT_EQ(options.limits.headerTimeout, std::chrono::milliseconds(250));
  EXPECT_EQ(options.limits.idleTimeout, std::chrono::milliseconds(0));
  EXPECT_EQ(options.limits.writeTimeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(options.limits.minBodyRate, 100u);
  EXPECT_EQ(options.limits.maxConnections, 2u);
  EXPECT_EQ(options.allowedHosts, (std::vector<std::string>{"devbox.lan", "tunnel.example:443"}));

  const std::string usage = UsageText("vexa-devhost", DefaultOptions("lib.so"));
  for (const char* option : {"--allow-host", "--header-timeout", "--idle-timeout", "--write-timeout",
                             "--min-body-rate", "--max-connections"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Every document is valid YAML, so each failure comes from ReadScenario, and its error is compared
// whole.
TEST(DevhostScenario, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::string document;
    std::string error;
  };
  const Case cases[] = {
      {"[1]", "a scenario is an object with password and methods"},
      {"passwd: x", "passwd: unknown (password or methods)"},
      {"password: [1]", "password: a text"},
      {"methods: [1]", "methods: an object of method names"},
      {"methods: {device: 3}", "methods.device: each answer is an object"},
      {"methods: {device: {reply: {}, error: x}}", "methods.device: an answer has a reply or an error, not both"},
      {"methods: {device: {delayMs: -5}}", "methods.device.delayMs: milliseconds from 0 to 600000"},
      {"methods: {device: {timing: soon}}", "methods.device.timing: host-thread, before-uuid, on-yield or refused"},
      {"methods: {device: {replay: {}}}", "methods.device.replay: unknown (reply, error, delayMs or timing)"},
  };
  for (const Case& test : cases) {
    std::string error;
    std::optional<FlatValue> document = ParseDocument(test.document, &error);
    ASSERT_TRUE(document) << test.document << ": " << error;
    EXPECT_FALSE(ReadScenario(*document, &error)) << test.document;
    EXPECT_EQ(error, test.error);
  }
}

// A simulated service with an empty scenario and "letmein" as the option's password. The lifetime
// lambda reads lifetime_ at each call, so a test may change it before calling. Each published
// message is recorded as "method json".
class Service : public ::testing::Test {
 protected:
  // Calls go to kServiceName unless another name is given.
  ServiceProxyPlan Call(const std::string& method, const std::string& payload = "{}",
                        const std::string& serviceName = kServiceName) {
    ServiceProxyCall call;
    call.serviceName = serviceName;
    call.methodName = method;
    call.payload = payload;
    return service_.Respond(call);
  }
  // Turns a plan into one text: the payload, or "error: " and the error.
  std::string Reply(const std::string& method, const std::string& payload = "{}") {
    const ServiceProxyPlan plan = Call(method, payload);
    return plan.answer.error.empty() ? plan.answer.payload : "error: " + plan.answer.error;
  }

  std::int64_t lifetime_ = 60;
  std::vector<std::string> messages_;
  SimulatedService service_{Scenario{}, "letmein", [this] { return lifetime_; },
                            [this](const std::string& method, const FlatValue& message) {
                              messages_.push_back(method + " " + ToJsonText(message));
                            }};
};

TEST_F(Service, TokenVerifiesOnceAndInvalidateForgetsIt) {
  EXPECT_EQ(Reply("isVerified"), R"({"success":false,"message":"Account is not verified","status":200})");
  EXPECT_EQ(Reply("verifyToken", R"({"token":""})"), R"({"success":false,"message":"Invalid token","status":400})");
  EXPECT_EQ(Reply("sendToken", R"({"mediator":"sms","device":"phone","locale":"de_DE"})"),
            R"({"success":true,"message":"Token sent","status":200,"smsTokenExpireDurationInSec":60})");
  ASSERT_EQ(messages_.size(), 1u);
  // The token is read from the service's state, since the reply to sendToken does not carry it.
  const std::string token = service_.State().token;
  ASSERT_EQ(token.size(), 6u);
  EXPECT_EQ(messages_[0], R"(sendToken {"token":")" + token +
                              R"(","mediator":"sms","device":"phone","locale":"de_DE","expiresInSec":60})");
  // Only an exact match verifies: the token with "x" in front is refused.
  EXPECT_EQ(Reply("verifyToken", R"({"token":"x)" + token + "\"}"),
            R"({"success":false,"message":"Invalid token","status":400})");
  EXPECT_EQ(Reply("verifyToken", R"({"token":")" + token + "\"}"),
            R"({"success":true,"message":"Token verified","status":200})");
  EXPECT_TRUE(service_.State().verified);
  // Used once.
  EXPECT_EQ(Reply("verifyToken", R"({"token":")" + token + "\"}"),
            R"({"success":false,"message":"Invalid token","status":400})");
  EXPECT_EQ(Reply("isVerified"), R"({"success":true,"message":"Account is verified","status":200})");
  EXPECT_EQ(Reply("invalidate"),
            R"({"success":true,"message":"Verification invalidated","status":200,"smsTokenExpireDurationInSec":60})");
  EXPECT_FALSE(service_.State().verified);
  // All eight calls count, the refused ones too: two isVerified, four verifyToken, one sendToken
  // and one invalidate.
  EXPECT_EQ(service_.State().requests, 8u);
}

// A lifetime of 0 lets the token expire at once, so the right token gets 410 and nothing is
// verified.
TEST_F(Service, ExpiredTokenIsRefused) {
  lifetime_ = 0;
  Call("sendToken");
  const std::string token = service_.State().token;
  EXPECT_EQ(Reply("verifyToken", R"({"token":")" + token + "\"}"),
            R"({"success":false,"message":"Token expired","status":410})");
  EXPECT_FALSE(service_.State().verified);
}

// The password comparison is case-sensitive, and a payload that is not JSON counts as a wrong
// password; unknown methods and services answer with an error, not a payload.
TEST_F(Service, PasswordDeviceAndUnknownCalls) {
  EXPECT_EQ(Reply("authenticate", R"({"username":"ann","password":"letmein"})"),
            R"({"success":true,"message":"Authenticated","status":200})");
  EXPECT_EQ(Reply("authenticate", R"({"username":"ann","password":"LETMEIN"})"),
            R"({"success":false,"message":"Wrong password","status":401})");
  EXPECT_EQ(Reply("authenticate", "not json"), R"({"success":false,"message":"Wrong password","status":401})");
  EXPECT_EQ(Reply("device"), R"({"success":true,"message":"sms:+44 20 7946 0000","status":200})");
  EXPECT_EQ(Reply("frobnicate"), "error: No such method: frobnicate");
  EXPECT_EQ(Call("device", "{}", "other.service").answer.error, "No such service: other.service");
}

// device has a list of three answers; isVerified has a single object, not a list.
TEST(DevhostScenario, ScriptedAnswersInOrderThenTheLastRepeats) {
  std::string error;
  std::optional<FlatValue> document = ParseDocument(R"(
password: hunter2
methods:
  device:
    - reply: {success: true, message: one, status: 200}
      timing: before-uuid
    - error: gone
      delayMs: 250
    - {}
  isVerified:
    timing: refused
)",
                                                    &error);
  ASSERT_TRUE(document) << error;
  std::optional<Scenario> scenario = ReadScenario(*document, &error);
  ASSERT_TRUE(scenario) << error;
  // No lifetime source or message sink is passed here.
  SimulatedService service(std::move(*scenario), "letmein", nullptr, nullptr);
  ServiceProxyCall call;
  call.serviceName = kServiceName;
  call.methodName = "device";

  ServiceProxyPlan plan = service.Respond(call);
  EXPECT_EQ(plan.timing, AnswerTiming::kBeforeUuid);
  // A reply is sent as the scenario's reader ordered it.
  EXPECT_EQ(plan.answer.payload, R"({"message":"one","status":200,"success":true})");
  // An answer with no timing gets the host-thread timing, and delayMs becomes the plan's delay.
  plan = service.Respond(call);
  EXPECT_EQ(plan.timing, AnswerTiming::kFromHostThread);
  EXPECT_EQ(plan.answer.error, "gone");
  EXPECT_EQ(plan.delay, std::chrono::milliseconds(250));
  // The empty third answer falls back to the built-in device reply, and as the last entry it
  // repeats on the fourth call.
  for (int i = 0; i < 2; ++i) {
    plan = service.Respond(call);
    EXPECT_EQ(plan.answer.payload, R"({"success":true,"message":"sms:+44 20 7946 0000","status":200})");
  }
  // A refused timing answers with the error "Service unavailable".
  call.methodName = "isVerified";
  plan = service.Respond(call);
  EXPECT_EQ(plan.timing, AnswerTiming::kRefused);
  EXPECT_EQ(plan.answer.error, "Service unavailable");
  // The scenario's password wins over the option's.
  call.methodName = "authenticate";
  call.payload = R"({"password":"hunter2"})";
  EXPECT_EQ(service.Respond(call).answer.payload, R"({"success":true,"message":"Authenticated","status":200})");
}

}  // namespace
}  // namespace Vexa::Devhost
