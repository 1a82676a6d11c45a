/*
 * Runs one recording session in a child process and reports the outcome as its exit code. It puts
 * the recording file and the optional limit into the environment, loads and handshakes the
 * library, and seeds the session and verification-config resources. Every service-proxy call gets
 * the same success answer. It then starts the plug-in, calls its authenticate, verify and
 * is-verified functions, and stops it. Exit code 2 means the setup failed, 1 means the plug-in
 * misbehaved, and 0 means success.
 */
#include "tests/boundary/recording_child.h"

#include <cstdio>
#include <string>

#include "vexa/host/testing.h"
#include "vexa/platform/environment.h"
#include "tests/boundary/boundary_test.h"

namespace Vexa::BoundaryTest {
namespace {

using Host::FlatValue;
using Host::FunctionAnswer;
using Host::FunctionRequest;

FunctionRequest JsonPost(const std::string& path, const std::string& body) {
  return FunctionRequest::Post(path).Body("application/json", body);
}

}  // namespace

int RunRecordingChild(int argc, char** argv) {
  // Needs at least the program name, the child flag and the file; LIMIT is optional.
  if (argc < 3) return 2;
  Platform::SetEnvironmentValue("VEXA_RECORD", argv[2]);
  if (argc > 3) Platform::SetEnvironmentValue("VEXA_RECORD_LIMIT", argv[3]);

  Host::PluginHost host;
  std::string error;
  if (!host.Load(LibraryPath(), &error) || !host.Handshake({18, 0, 0})) {
    std::fprintf(stderr, "not loaded: %s\n", error.c_str());
    return 2;
  }
  // Seeded before Start so the plug-in sees a logged-in session and an enabled feature from the
  // first moment.
  host.SetResource("/qel-login/v1/session", FlatValue::Map({{"state", FlatValue::Text("SUCCEEDED")},
                                                              {"summonerId", FlatValue::Signed(7)},
                                                              {"accountId", FlatValue::Signed(9)},
                                                              {"username", FlatValue::Text("ann")}}));
  host.SetResource("/qel-platform-config/v1/namespaces/AccountVerification",
                   FlatValue::Map({{"Enabled", FlatValue::Bool(true)}, {"PasswordEnabled", FlatValue::Bool(true)}}));
  host.serviceProxy().SetResponder([](const Host::ServiceProxyCall&) {
    return Host::ServiceProxyPlan::FromHostThread({R"({"success":true,"message":"ok","status":200})", "200", ""});
  });
  if (!host.Start()) return 2;

  // The password and token are sent in clear so the recording tests can check that neither reaches
  // the file.
  const FunctionAnswer answers[] = {
      host.CallFunction("PostQelAccountVerificationV1Authenticate",
                        JsonPost("/qel-account-verification/v1/authenticate",
                                 std::string(R"({"username":"ann","password":")") + kClearPassword + "\"}")),
      host.CallFunction("PostQelAccountVerificationV1Verify",
                        JsonPost("/qel-account-verification/v1/verify",
                                 std::string(R"({"mediator":"sms","token":")") + kClearToken + "\"}")),
      host.CallFunction("GetQelAccountVerificationV1IsVerified",
                        FunctionRequest::Get("/qel-account-verification/v1/is-verified")),
  };
  host.Stop();
  // The plug-in answered as it does without a recording.
  for (const FunctionAnswer& answer : answers) {
    if (answer.failed) {
      std::fprintf(stderr, "answer failed: %s\n", answer.error.c_str());
      return 1;
    }
  }
  // Also requires the plug-in to have made at least two service-proxy calls, so its requests
  // really reached the service.
  return host.serviceProxy().Calls().size() >= 2 ? 0 : 1;
}

}  // namespace Vexa::BoundaryTest
