// The development host with another plug-in than account verification: the
// greeting example found by its entry point and run from its shipped
// profile, its routes and resource over HTTP and /events; and the start
// refused, with a clear message, for a profile with a mistake or an option
// the profile cannot take.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "devhost_process.h"

namespace Vexa::Devhost::Testing {
namespace {

#ifdef VEXA_GREETING_LIBRARY

const std::string kSession = "/qel-login/v1/session";

TEST(DevhostProfileFlow, TheGreetingPluginRunsFromItsProfile) {
  DevhostProcess host({"--plugin", VEXA_GREETING_LIBRARY});
  ASSERT_TRUE(host.started()) << host.Output();
  EXPECT_TRUE(host.WaitForOutput("greeting.yaml (1 resource, 1 service)")) << host.Output();
  EventClient events(host.port());
  ASSERT_TRUE(events.connected());

  // The profile's one resource, absent at start, and nothing of account verification.
  HttpAnswer answer = Request(host.port(), "GET", "/_devhost/resources");
  EXPECT_EQ(answer.body, R"({"/qel-login/v1/session":null})" "\n");
  answer = Request(host.port(), "GET", "/_devhost/profile");
  EXPECT_NE(answer.body.find(R"("path":"/qel-login/v1/session","event":"OnJsonApiEvent_qel-login_v1_session")"),
            std::string::npos)
      << answer.body;
  EXPECT_NE(answer.body.find(R"({"name":"greeting.phrasebook","simulated":false,"scripted":["phrase"]})"),
            std::string::npos)
      << answer.body;
  EXPECT_EQ(Request(host.port(), "GET", "/vexaclient/region-locale").status, 404u);
  answer = Request(host.port(), "GET", "/openapi.json");
  EXPECT_NE(answer.body.find(R"("/greeting/v1/welcome")"), std::string::npos);
  EXPECT_NE(answer.body.find(R"("/qel-login/v1/session")"), std::string::npos);
  EXPECT_EQ(answer.body.find(R"("/vexaclient/region-locale")"), std::string::npos);

  answer = Request(host.port(), "GET", "/greeting/v1/hello/ann");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_NE(answer.body.find("Hello, ann!"), std::string::npos) << answer.body;
  const std::string welcome = R"({"name":"bob","language":"en"})";
  answer = Request(host.port(), "POST", "/greeting/v1/welcome", welcome);
  EXPECT_EQ(answer.status, 401u) << answer.body;

  // Signed in through the profile's resource, the welcome asks the scripted
  // phrasebook and publishes what it said.
  answer = Request(host.port(), "PUT", kSession, R"({"state":"SUCCEEDED","username":"ann"})");
  EXPECT_EQ(answer.status, 200u) << answer.body;
  answer = Request(host.port(), "POST", "/greeting/v1/welcome", welcome);
  EXPECT_EQ(answer.status, 200u) << answer.body;
  EXPECT_NE(answer.body.find("Welcome, bob!"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find(R"("ann")"), std::string::npos) << answer.body;
  EXPECT_TRUE(events.WaitFor({R"("uri":"/greeting/v1/last-welcome")", "Welcome, bob!", R"("source":"plugin")"}));
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

TEST(DevhostProfileFlow, RefusesToStartOnWhatTheProfileCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {{"--profile", VEXA_DEVHOST_CASES "/bad_profile.yaml"}, 2,
       R"(bad_profile.yaml:7: resources[1].path: expected a path starting with "/", got "x")"},
      {{"--profile", "/no/such/profile.yaml"}, 2, "cannot read the profile /no/such/profile.yaml"},
      {{"--plugin", VEXA_GREETING_LIBRARY, "--password", "x"}, 2,
       "--password: the profile " },
      {{"--plugin", VEXA_GREETING_LIBRARY, "--entry", "load_other"}, 1, "load_other"},
  };
  for (const Case& test : cases) {
    DevhostProcess host(test.arguments);
    EXPECT_FALSE(host.started());
    EXPECT_EQ(host.Stop(SIGTERM), test.status) << test.expected;
    EXPECT_NE(host.Output().find(test.expected), std::string::npos) << host.Output();
  }
}

#endif

}  // namespace
}  // namespace Vexa::Devhost::Testing
