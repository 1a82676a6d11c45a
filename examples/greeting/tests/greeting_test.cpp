// The greeting plug-in as the client runs it: the built library loaded into
// the SDK's stand-in host, its routes called through their dispatch entries,
// the login session announced as the client announces it, and the
// phrasebook's answers given now, later, from another thread or never.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vexa/host/testing.h"

namespace {

using Vexa::Host::FlatValue;
using Vexa::Host::FunctionAnswer;
using Vexa::Host::FunctionRequest;
using Vexa::Host::PluginHost;
using Vexa::Host::ResourceChange;
using Vexa::Host::RestAnswer;
using Vexa::Host::ServiceProxyCall;
using Vexa::Host::ServiceProxyPlan;

// The routes' function names as routes.h lists them; CallFunction finds each route by this name,
// so a renamed route breaks every test that uses it.
const char* const kHello = "GetGreetingV1HelloByName";
const char* const kWelcome = "PostGreetingV1Welcome";
// These must equal the plug-in's kSessionPath and kLastWelcomePath; otherwise announcements never
// reach the watcher and Published finds nothing.
const char* const kSessionPath = "/qel-login/v1/session";
const char* const kLastWelcomePath = "/greeting/v1/last-welcome";

// Carries a summonerId that LoginSession does not declare, and the sign-in steps pass only because
// such extra keys are accepted.
FlatValue Session(const std::string& state, const std::string& username) {
  return FlatValue::Map({{"state", FlatValue::Text(state)},
                         {"summonerId", FlatValue::Unsigned(7)},
                         {"username", FlatValue::Text(username)}});
}

FunctionRequest Hello(const std::string& name) { return FunctionRequest::Get("/greeting/v1/hello/" + name); }

FunctionRequest Welcome(const std::string& json) {
  return FunctionRequest::Post("/greeting/v1/welcome").Body("application/json", json);
}

// The phrasebook's answer carrying `phrase`.
Vexa::Host::ServiceProxyAnswer Phrase(const std::string& phrase) {
  // Builds {"phrase":"<phrase>"} with status "200" and no error text; the phrase is pasted in
  // unescaped, so it must hold no quote or backslash.
  return {R"({"phrase":")" + phrase + R"("})", "200", ""};
}

// [docs:fixture]
// A started plug-in, signed in as `user` unless that is empty (then the
// session cannot be read, as before anyone signs in).
std::unique_ptr<PluginHost> StartPlugin(const std::string& user) {
  auto host = std::make_unique<PluginHost>(Vexa::Host::ManualHost());
  std::string error;
  EXPECT_TRUE(host->Load(GREETING_LIBRARY, &error)) << error;
  EXPECT_TRUE(host->Handshake({18, 0, 0}));
  // With no session set, the plug-in's read of the session gets this 404 instead, which is how an
  // empty user means nobody is signed in.
  host->SetRestAnswer(RestAnswer::Failure("Not found", 404));
  // Set before Start, so the watcher sees the session at once rather than waiting for an
  // announcement.
  if (!user.empty()) host->SetResource(kSessionPath, Session("SUCCEEDED", user));
  host->serviceProxy().NumberUuids();
  EXPECT_TRUE(host->Start());
  return host;
}
// [docs:end]

// The greeting of a successful answer as "text|from", or the failure as
// "<status> <error>".
std::string Outcome(const FunctionAnswer& answer) {
  // A refusal made before the plug-in sees the call shows status 0, as the "no name" case expects.
  if (answer.failed) return std::to_string(answer.status) + " " + answer.error;
  return answer.value.TextOf("text") + "|" + answer.value.TextOf("from");
}

// The data of every welcome the plug-in published.
std::vector<std::string> Published(const PluginHost& host) {
  std::vector<std::string> published;
  // Only OnJsonApiEvent events for the last-welcome path count, and each must be an Update. An
  // event without data still appears as "<no data>", so it fails the comparison instead of
  // vanishing.
  for (const Vexa::Host::SentEvent& event : host.SentEvents()) {
    if (event.name != "OnJsonApiEvent" || event.value.TextOf("uri") != kLastWelcomePath) continue;
    EXPECT_EQ(event.value.TextOf("eventType"), "Update");
    const FlatValue* data = event.value.Find("data");
    published.push_back(data != nullptr ? data->TextOf("text") + "|" + data->TextOf("from") : "<no data>");
  }
  return published;
}

TEST(Greeting, HelloGreetsTheNameInItsPath) {
  struct Case {
    const char* name;
    std::string path;  // after /greeting/v1/hello/
    std::string outcome;
  };
  // Exactly kMaxNameBytes, so it is accepted; one byte more gives the 400 case.
  const std::string longest(64, 'x');
  // Percent escapes are decoded before Hello sees the name, so %20 arrives as a space and the
  // length check counts decoded bytes.
  const Case cases[] = {
      {"a plain name", "ann", "Hello, ann!|carl"},
      {"an escaped name", "J%C3%BCrgen%20B", "Hello, J\xC3\xBCrgen B!|carl"},
      {"the longest name", longest, "Hello, " + longest + "!|carl"},
      // The path parameter is missing: the framework refuses the call before the plug-in sees it.
      {"no name", "", "0 Expected value for argument 'name'."},
      {"a name too long", longest + "y", "400 A name has at most 64 bytes"},
  };
  // One host serves every case because Hello keeps no state between calls.
  auto host = StartPlugin("carl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(host->CallFunction(kHello, Hello(c.path))), c.outcome);
  }
  // Greeting asks nobody and tells nobody.
  EXPECT_TRUE(host->serviceProxy().Calls().empty());
  EXPECT_TRUE(Published(*host).empty());
}

TEST(Greeting, TheLoginSessionSaysWhoIsSignedIn) {
  struct Step {
    const char* name;
    ResourceChange change;
    FlatValue session;
    std::string from;  // in hello's answer afterwards
  };
  // The steps run in order on one host, and each expectation depends on the one before. The map
  // without a username does not convert, so the signed-in user stays bob from the previous step.
  const Step steps[] = {
      {"signed in", ResourceChange::kCreate, Session("SUCCEEDED", "ann"), "ann"},
      {"logging out", ResourceChange::kUpdate, Session("LOGGING_OUT", "ann"), ""},
      {"signed in as another", ResourceChange::kUpdate, Session("SUCCEEDED", "bob"), "bob"},
      {"without a user name, which does not convert", ResourceChange::kUpdate,
       FlatValue::Map({{"state", FlatValue::Text("SUCCEEDED")}}), "bob"},
      {"deleted", ResourceChange::kDelete, FlatValue(), ""},
  };
  // Started with no session, so the first hello's from is empty before any announcement.
  auto host = StartPlugin("");
  EXPECT_EQ(Outcome(host->CallFunction(kHello, Hello("x"))), "Hello, x!|");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(host->AnnounceResource(kSessionPath, step.change, step.session));
    EXPECT_EQ(Outcome(host->CallFunction(kHello, Hello("x"))), "Hello, x!|" + step.from);
  }
}

// [docs:test-welcome]
TEST(Greeting, AWelcomeAsksThePhrasebookThenPublishesAndLogsIt) {
  auto host = StartPlugin("ann");
  // The answer arrives on the route's first yield, while Welcome is awaiting the phrasebook.
  host->serviceProxy().SetMethodPlan("phrase", ServiceProxyPlan::OnYield(Phrase("Hallo")));

  const FunctionAnswer answer = host->CallFunction(kWelcome, Welcome(R"({"name":"bob","language":"de"})"));

  EXPECT_EQ(Outcome(answer), "Hallo, bob!|ann");
  const std::vector<ServiceProxyCall> calls = host->serviceProxy().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].serviceName, "greeting.phrasebook");
  EXPECT_EQ(calls[0].methodName, "phrase");
  // The payload is the JSON of PhraseRequest, which has only the language field.
  EXPECT_EQ(calls[0].payload, R"({"language":"de"})");
  EXPECT_EQ(Published(*host), std::vector<std::string>{"Hallo, bob!|ann"});
  ASSERT_FALSE(host->LogLines().empty());
  EXPECT_EQ(host->LogLines().back().message, "greeting: ann welcomed bob in de");
}
// [docs:end]

TEST(Greeting, TheWelcomeAnswerDoesNotDependOnWhenThePhrasebookAnswers) {
  struct Case {
    const char* name;
    ServiceProxyPlan plan;
  };
  // The same answer is delivered at three different moments: on the route's yield, 20 ms later
  // from a host thread, or before the request's uuid comes back. The greeting must be the same
  // each time.
  const Case cases[] = {
      {"on the route's next yield", ServiceProxyPlan::OnYield(Phrase("Hej"))},
      {"later, from a host thread", ServiceProxyPlan::FromHostThread(Phrase("Hej")).After(std::chrono::milliseconds(20))},
      {"before the request's uuid returns", ServiceProxyPlan::BeforeUuid(Phrase("Hej"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh host, so Calls and SentEvents hold only that case's records.
    auto host = StartPlugin("ann");
    host->serviceProxy().SetMethodPlan("phrase", c.plan);
    EXPECT_EQ(Outcome(host->CallFunction(kWelcome, Welcome(R"({"name":"bob","language":"sv"})"))), "Hej, bob!|ann");
    EXPECT_EQ(Published(*host), std::vector<std::string>{"Hej, bob!|ann"});
  }
}

TEST(Greeting, AFailedWelcomeAnswersWithItsStatusAndPublishesNothing) {
  struct Case {
    const char* name;
    std::string user;
    std::string body;
    ServiceProxyPlan plan;
    std::string outcome;
    bool asked;  // whether the phrasebook was asked
  };
  const std::string bob = R"({"name":"bob","language":"de"})";
  // asked is false only where Welcome returns before Await: an empty name fails NameProblem, and
  // an empty user fails the sign-in check. In the "nonsense" case, {"words":1} lacks the required
  // phrase, so conversion fails and Welcome answers 502.
  const Case cases[] = {
      {"no name", "ann", R"({"name":"","language":"de"})", ServiceProxyPlan::OnYield(Phrase("Hallo")),
       "400 A name is needed", false},
      {"nobody signed in", "", bob, ServiceProxyPlan::OnYield(Phrase("Hallo")), "401 Nobody is signed in", false},
      {"no phrase in that language", "ann", bob, ServiceProxyPlan::OnYield(Phrase("")),
       "404 No phrase for that language", true},
      {"the phrasebook fails", "ann", bob, ServiceProxyPlan::OnYield({"", "500", "down for maintenance"}),
       "502 The phrasebook is not available", true},
      {"the phrasebook answers nonsense", "ann", bob, ServiceProxyPlan::OnYield({R"({"words":1})", "200", ""}),
       "502 The phrasebook is not available", true},
      {"the service proxy is down", "ann", bob, ServiceProxyPlan::Refused("no proxy"),
       "502 The phrasebook is not available", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = StartPlugin(c.user);
    host->serviceProxy().SetMethodPlan("phrase", c.plan);
    EXPECT_EQ(Outcome(host->CallFunction(kWelcome, Welcome(c.body))), c.outcome);
    EXPECT_EQ(host->serviceProxy().Calls().empty(), !c.asked);
    EXPECT_TRUE(Published(*host).empty());
  }
}

TEST(Greeting, TheServiceFailureGoesToTheLogNotToTheCaller) {
  auto host = StartPlugin("ann");
  host->serviceProxy().SetMethodPlan("phrase", ServiceProxyPlan::OnYield({"", "500", "secret backend detail"}));
  const FunctionAnswer answer = host->CallFunction(kWelcome, Welcome(R"({"name":"bob","language":"de"})"));
  // The service's error text goes to the log line only; the caller gets the fixed 502 message.
  EXPECT_EQ(answer.error.find("secret"), std::string::npos) << answer.error;
  ASSERT_FALSE(host->LogLines().empty());
  EXPECT_EQ(host->LogLines().back().level, 1);  // a warning
  EXPECT_NE(host->LogLines().back().message.find("secret backend detail"), std::string::npos);
}

TEST(Greeting, ABodyThatDoesNotConvertIsRefusedBeforeThePhrasebookIsAsked) {
  auto host = StartPlugin("ann");
  // language is a required field, so the body fails to convert before Welcome runs and no
  // phrasebook call is made.
  const FunctionAnswer answer = host->CallFunction(kWelcome, Welcome(R"({"name":"bob"})"));
  EXPECT_TRUE(answer.failed);
  EXPECT_NE(answer.error.find("language"), std::string::npos) << answer.error;
  EXPECT_TRUE(host->serviceProxy().Calls().empty());
}

// [docs:test-stop]
TEST(Greeting, StoppingWhileAWelcomeWaitsAnswersItAndPublishesNothing) {
  auto host = StartPlugin("ann");
  // The phrasebook never answers; the plug-in stops while the route waits.
  host->OnNextYield([&host] { host->Stop(); });
  const FunctionAnswer answer = host->CallFunction(kWelcome, Welcome(R"({"name":"bob","language":"de"})"));
  EXPECT_EQ(Outcome(answer), "502 The phrasebook is not available");
  EXPECT_TRUE(Published(*host).empty());
}
// [docs:end]

}  // namespace
