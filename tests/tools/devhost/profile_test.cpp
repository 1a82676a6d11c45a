// Host profiles: the shipped ones read, every kind of mistake stopped with
// its file, line and what was expected, the line finder, and the services a
// profile sets up.
#include "tools/devhost/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/abi/http_method.h"

#include "tools/devhost/document_lines.h"
#include "tools/devhost/json_value.h"
#include "tools/devhost/telemetry_capture.h"

namespace Vexa::Devhost {
namespace {

using Host::FlatValue;
using Host::ServiceProxyCall;

TEST(DevhostProfile, ReadsTheShippedProfiles) {
  std::string error;
  // FindShippedProfile tries the folders in the order given and adds ".yaml" to the name. The
  // first folder does not exist, so the match comes from VEXA_DEVHOST_PROFILES, as the expected
  // path shows.
  const std::string path = FindShippedProfile("qel-account-verification", {"/no/such/folder", VEXA_DEVHOST_PROFILES});
  ASSERT_EQ(path, VEXA_DEVHOST_PROFILES "/qel-account-verification.yaml");
  // ReadProfileFile returns an empty optional on failure and leaves the reason in error, which the
  // assertion prints.
  std::optional<Profile> profile = ReadProfileFile(path, &error);
  ASSERT_TRUE(profile) << error;
  // Resources keep the order of the file: the session first, then the two whose values are checked
  // below.
  ASSERT_EQ(profile->resources.size(), 3u);
  const ProfileResource& session = profile->resources[0];
  EXPECT_EQ(session.path, "/qel-login/v1/session");
  EXPECT_EQ(session.event, "OnJsonApiEvent_qel-login_v1_session");
  // The session is expected to report exists as false, while the second resource reports true.
  EXPECT_FALSE(session.exists);
  // Members keep the order they are written in, as the client answers them.
  EXPECT_EQ(ToJsonText(*profile->resources[1].value), R"({"region":"EUW","locale":"en_GB"})");
  EXPECT_TRUE(profile->resources[1].exists);
  EXPECT_EQ(ToJsonText(*profile->resources[2].value),
            R"({"Enabled":false,"PasswordEnabled":false,"smsTokenExpireDurationInSec":300})");
  // Simulation() returns a pointer. It is null when the profile sets up no simulation, as the
  // greeting profile below shows.
  ASSERT_NE(profile->Simulation(), nullptr);
  EXPECT_EQ(profile->Simulation()->scenario.password, "letmein");
  // hostVersion is optional; in this profile it is present with major version 18.
  ASSERT_TRUE(profile->hostVersion);
  EXPECT_EQ(profile->hostVersion->major, 18u);

  // The optional and the error string are reused for a second shipped profile.
  profile = ReadProfileFile(VEXA_GREETING_PROFILE, &error);
  ASSERT_TRUE(profile) << error;
  EXPECT_EQ(profile->Simulation(), nullptr);
  // Setup().scripted is keyed by service name, so a count of 1 means the greeting service is
  // scripted.
  EXPECT_EQ(profile->Setup().scripted.count("greeting.phrasebook"), 1u);

  // A name from the plug-in cannot lead out of the folders.
  EXPECT_EQ(FindShippedProfile("../profiles/qel-account-verification", {VEXA_DEVHOST_PROFILES}), "");
  // A name with no matching file also gives an empty string, not an error.
  EXPECT_EQ(FindShippedProfile("no-such-plugin", {VEXA_DEVHOST_PROFILES}), "");
}

TEST(DevhostProfile, StopsAtEveryMistakeWithItsLine) {
  // Each case pairs a profile text with the exact message it must produce, in the form file:line:
  // key path: what was expected.
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"resources:\n  - path: /a\n  - path: x\n",
       R"(p.yaml:3: resources[1].path: expected a path starting with "/", got "x")"},
      {"resources:\n  - path: /a\n    colour: red\n",
       "p.yaml:3: resources[0].colour: unknown key (expected path, value, exists, event, id, title, description or "
       "type)"},
      {"hostVersion: 18.0.0\nresource: []\n", "p.yaml:2: resource: unknown key (expected hostVersion, resources, services or telemetry)"},
      {"hostVersion: 18\n", "p.yaml:1: hostVersion: expected a version MAJOR.MINOR.PATCH, got 18"},
      {"resources: {path: /a}\n", "p.yaml:1: resources: expected a list, got an object"},
      {"resources:\n  - path: /a\n    value: [1]\n", "p.yaml:3: resources[0].value: expected an object, got a list"},
      {"resources:\n  - path: /a\n    exists: maybe\n",
       R"(p.yaml:3: resources[0].exists: expected true or false, got "maybe")"},
      {"resources:\n  - path: /a\n    exists: true\n", "p.yaml:3: resources[0].exists: expected a value to exist with"},
      {"resources:\n  - value: {a: 1}\n", "p.yaml:2: resources[0]: expected a path"},
      {"resources:\n  - path: /a\n  - path: /a\n", R"(p.yaml:3: resources[1].path: expected a path listed once, got "/a" again)"},
      {"resources:\n  - path: /a/x\n  - path: /b/x\n",
       R"(p.yaml:3: resources[1].id: expected an id no other resource has, got "x" again)"},
      {"resources:\n  - path: /a\n    id: a b\n",
       R"(p.yaml:3: resources[0].id: expected an id of letters, digits, - and _, got "a b")"},
      {"services:\n  - name: s\n    simulation: other\n",
       R"(p.yaml:3: services[0].simulation: expected "account-verification", got "other")"},
      {"services:\n  - name: s\n    password: x\n",
       "p.yaml:3: services[0].password: expected only with simulation: account-verification"},
      {"services:\n  - name: s\n    simulation: account-verification\n",
       R"(p.yaml:2: services[0].name: expected "avs.accountverification" for the simulation)"},
      {"services:\n  - name: s\n    methods:\n      phrase:\n        delayMs: -1\n",
       "p.yaml:5: services[0].methods.phrase.delayMs: expected milliseconds from 0 to 600000"},
      {"services:\n  - name: s\n  - name: s\n", R"(p.yaml:3: services[1].name: expected a service listed once, got "s" again)"},
      {"services:\n  - {methods: {}}\n", "p.yaml:2: services[0]: expected a name"},
      {"telemetry: {capture: yes please}\n",
       R"(p.yaml:1: telemetry.capture: expected true or false, got "yes please")"},
      {"telemetry:\n  capture: true\n  forward: true\n", "p.yaml:3: telemetry.forward: unknown key (expected capture)"},
      // JSON: the line of the key, and of an element counted by its commas.
      {"{\n  \"resources\": [\n    {\"path\": \"/a\"},\n    {\"path\": \"b\"}\n  ]\n}\n",
       R"(p.yaml:4: resources[1].path: expected a path starting with "/", got "b")"},
      {"[1]\n", "p.yaml:1: (document): expected an object of hostVersion, resources, services and telemetry, got a list"},
  };
  for (const Case& test : cases) {
    std::string error;
    // Every case must fail, and the message must match character for character. The text is
    // printed to tell failing cases apart.
    EXPECT_FALSE(ReadProfile(test.text, "p.yaml", &error)) << test.text;
    EXPECT_EQ(error, test.error) << test.text;
  }
  // Text that does not parse keeps the reader's own message, with its line.
  std::string error;
  // The flow list is never closed. Only the prefix is checked: rfind from position 0 returning 0
  // means the error starts with the file name and a colon.
  EXPECT_FALSE(ReadProfile("resources: [\n", "p.yaml", &error));
  EXPECT_EQ(error.rfind("p.yaml: ", 0), 0u) << error;
  // A file that cannot be opened gives a fixed message that names its path.
  EXPECT_FALSE(ReadProfileFile("/no/such/profile.yaml", &error));
  EXPECT_EQ(error, "cannot read the profile /no/such/profile.yaml");
}

TEST(DevhostProfile, AnEmptyProfileOffersNothing) {
  std::string error;
  // Empty text, an empty object and keys left without a value all read as a profile with no
  // resources and no services, not as an error.
  for (const char* text : {"", "{}", "resources:\nservices:\n"}) {
    std::optional<Profile> profile = ReadProfile(text, "p.yaml", &error);
    ASSERT_TRUE(profile) << text << ": " << error;
    EXPECT_TRUE(profile->resources.empty());
    EXPECT_TRUE(profile->services.empty());
  }
}

// LineOfPath follows a dotted path with [index] steps through YAML or JSON text and returns a line
// counted from 1.
TEST(DevhostDocumentLines, FindsTheLineOfAPath) {
  struct Case {
    const char* text;
    const char* path;
    std::size_t line;
  };
  const Case cases[] = {
      {"a: 1\nb:\n  c: 2\n", "b.c", 3},
      {"list:\n  - x: 1\n  -   x: 2\n  - x: 3\n", "list[2].x", 4},
      {"list:\n- x: 1\n- x: 2\nother: [1]\n", "list[1].x", 3},
      {"list: [{x: 1},\n  {x: 2}]\n", "list[1].x", 2},
      {"{\"a\": {\"b\": [\n 1,\n \"two, three\",\n 4]}}", "a.b[2]", 4},
      // A key named in a value or a comment is not the key.
      {"# b: here\nab: b\nb: 1\n", "b", 3},
      // What cannot be followed to its end gives the last step found.
      {"a:\n  b: 1\n", "a.c", 1},
      {"", "a", 1},
  };
  for (const Case& test : cases) EXPECT_EQ(LineOfPath(test.text, test.path), test.line) << test.path;
}

TEST(DevhostProfile, SetsUpScriptedServicesBesideTheSimulation) {
  std::string error;
  // The reply object of each scripted method comes back as compact JSON.
  std::optional<Profile> profile = ReadProfile(R"(
services:
  - name: greeting.phrasebook
    methods:
      phrase: {reply: {phrase: Hello}}
)",
                                               "p.yaml", &error);
  ASSERT_TRUE(profile) << error;
  // The service starts with an empty scenario and the default password; Configure then installs
  // the services the profile sets up.
  SimulatedService service(Scenario{}, kDefaultPassword, nullptr, nullptr);
  service.Configure(profile->Setup());
  ServiceProxyCall call;
  call.serviceName = "greeting.phrasebook";
  call.methodName = "phrase";
  EXPECT_EQ(service.Respond(call).answer.payload, R"({"phrase":"Hello"})");
  call.methodName = "other";
  // A method the script does not list is refused by name rather than answered with an empty reply.
  EXPECT_EQ(service.Respond(call).answer.error, "No such method: other");
  // Without the simulation in the profile, its service is not there.
  call.serviceName = kServiceName;
  call.methodName = "isVerified";
  EXPECT_EQ(service.Respond(call).answer.error, "No such service: avs.accountverification");
}

// The plug-in's telemetry posts among the host's REST calls, each taken once
// even when the record is cleared between two looks.
TEST(DevhostTelemetry, TakesEachPostOnce) {
  // Builds a host REST call record; the method is stored as the numeric code that MethodCode
  // gives.
  const auto call = [](std::uint64_t id, HttpMethod method, std::string url, std::vector<FlatValue> arguments) {
    Host::RestCall rest;
    rest.id = id;
    rest.method = static_cast<std::uint32_t>(MethodCode(method));
    rest.url = std::move(url);
    rest.arguments = std::move(arguments);
    return rest;
  };
  // The single argument of the first post, which reappears as the message's data.
  const FlatValue step = FlatValue::Map({{"step", FlatValue::Unsigned(3)}});
  TelemetryCapture capture;
  // Of the two calls, only the POST under /telemetry/v1/events/ is taken; the GET of the session
  // is left alone.
  std::vector<HubMessage> taken = capture.Take({call(0, HttpMethod::Get, "/qel-login/v1/session", {}),
                                                call(1, HttpMethod::Post, "/telemetry/v1/events/loginStep", {step})});
  ASSERT_EQ(taken.size(), 1u);
  // The message carries the event name, the URL as uri, the post's argument as data, and plugin as
  // its source.
  EXPECT_EQ(MessageText(taken[0]), R"({"name":"DevhostTelemetry","uri":"/telemetry/v1/events/loginStep",)"
                                   R"("eventType":"Telemetry","data":{"step":3},"source":"plugin"})");
  // Id 1 was already taken on the first look, so only id 2 comes back. A post with no arguments
  // gives {} as data.
  taken = capture.Take({call(1, HttpMethod::Post, "/telemetry/v1/events/loginStep", {step}),
                        call(2, HttpMethod::Post, "/telemetry/v1/events/done", {})});
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].uri, "/telemetry/v1/events/done");
  EXPECT_EQ(ToJsonText(taken[0].data), "{}");
  // Cleared, the record starts again with later ids.
  EXPECT_EQ(capture.Take({call(3, HttpMethod::Get, "/telemetry/v1/events/x", {})}).size(), 0u);
  EXPECT_EQ(capture.Take({}).size(), 0u);
}

}  // namespace
}  // namespace Vexa::Devhost
