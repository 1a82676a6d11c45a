// The shipped plug-in library, driven by the stand-in host as the client
// drives it: resources served by path, the service proxy answering from host
// threads, before the uuid returns or on a yield, and the six functions called
// through the dispatch entries of the binding table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vexa/host/function_calls.h"
#include "vexa/host/testing.h"
#include "vexa/host/service_proxy.h"
#include "vexa/platform/dynamic_library.h"

namespace Vexa::Host {
namespace {

std::string libraryPath = VEXA_PLUGIN_LIBRARY;

const std::string kIsVerified = "/qel-account-verification/v1/is-verified";

std::string ServiceAnswer(const char* message, int expiry = -1) {
  std::string json = std::string(R"({"success":true,"message":")") + message + R"(","status":200)";
  if (expiry >= 0) json += R"(,"smsTokenExpireDurationInSec":)" + std::to_string(expiry);
  return json + "}";
}

class ThroughTheLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.Load(libraryPath, &error)) << error;
    ASSERT_TRUE(host_.Handshake({18, 0, 0}));
    host_.SetResource("/qel-platform-config/v1/namespaces/AccountVerification",
                      FlatValue::Map({{"Enabled", FlatValue::Bool(true)}, {"PasswordEnabled", FlatValue::Bool(true)}}));
    host_.SetResource("/qel-login/v1/session", FlatValue::Map({{"state", FlatValue::Text("SUCCEEDED")},
                                                               {"summonerId", FlatValue::Unsigned(7)},
                                                               {"accountId", FlatValue::Unsigned(9)},
                                                               {"username", FlatValue::Text("ann")}}));
    host_.SetResource("/vexaclient/region-locale",
                      FlatValue::Map({{"region", FlatValue::Text("EUW")}, {"locale", FlatValue::Text("de_DE")}}));
  }

  // The data of every is-verified announcement sent under "OnJsonApiEvent".
  std::vector<std::string> Announcements() const {
    std::vector<std::string> data;
    for (const SentEvent& event : host_.SentEvents()) {
      if (event.name != "OnJsonApiEvent" || event.value.TextOf("uri") != kIsVerified) continue;
      const FlatValue* announced = event.value.Find("data");
      data.push_back(announced != nullptr ? announced->Describe() : "<none>");
    }
    return data;
  }
  // Waits (a few seconds at most) for `count` announcements.
  std::vector<std::string> WaitForAnnouncements(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Announcements().size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Announcements();
  }
  ServiceProxyCall LastCallOf(const std::string& method) {
    ServiceProxyCall found;
    for (const ServiceProxyCall& call : host_.serviceProxy().Calls())
      if (call.methodName == method) found = call;
    return found;
  }

  PluginHost host_;
};

TEST_F(ThroughTheLibrary, TheSixFunctionsAnswerTheClient) {
  host_.serviceProxy().SetResponder([](const ServiceProxyCall& call) {
    if (call.methodName == "isVerified")
      return ServiceProxyPlan::FromHostThread({ServiceAnswer("verified"), "200", ""});
    if (call.methodName == "verifyToken") return ServiceProxyPlan::OnYield({ServiceAnswer("token ok"), "200", ""});
    if (call.methodName == "sendToken") return ServiceProxyPlan::BeforeUuid({ServiceAnswer("sent", 120), "200", ""});
    if (call.methodName == "authenticate") return ServiceProxyPlan::FromHostThread({"", "500", "50% of quota used"});
    if (call.methodName == "device") return ServiceProxyPlan::Refused("proxy down");
    return ServiceProxyPlan::Held();
  });
  ASSERT_TRUE(host_.Start());
  // The configuration's own is-verified call, answered from a host thread.
  EXPECT_EQ(WaitForAnnouncements(1), std::vector<std::string>{R"({message:"verified",status:200,success:true})"});

  const FunctionAnswer isVerified =
      host_.CallFunction("GetQelAccountVerificationV1IsVerified", FunctionRequest::Get(kIsVerified));
  EXPECT_FALSE(isVerified.failed) << isVerified.error;
  EXPECT_EQ(isVerified.value.Describe(), R"({message:"verified",status:200,success:true})");

  const FunctionAnswer verify = host_.CallFunction(
      "PostQelAccountVerificationV1Verify", FunctionRequest::Post("/qel-account-verification/v1/verify")
                                                .Body("application/json", R"({"mediator":"sms","token":"123456"})"));
  EXPECT_FALSE(verify.failed) << verify.error;
  EXPECT_EQ(verify.value.Describe(), R"({message:"token ok",status:200,success:true})");
  EXPECT_EQ(LastCallOf("verifyToken").payload, R"({"mediator":"sms","token":"123456"})");
  // The state known so far, then the fresh calls' (GET's and verify's own),
  // whose replies come on host threads. An announcement overtaken by a newer
  // state is dropped, so at least the newest one follows the first, and it
  // says verified.
  host_.DrainEvents();
  std::size_t isVerifiedCalls = 0;
  for (const ServiceProxyCall& call : host_.serviceProxy().Calls())
    if (call.methodName == "isVerified") ++isVerifiedCalls;
  EXPECT_EQ(isVerifiedCalls, 3u);
  const std::vector<std::string> announced = WaitForAnnouncements(2);
  EXPECT_GE(announced.size(), 2u);
  EXPECT_LE(announced.size(), 4u);
  if (!announced.empty()) {
    EXPECT_EQ(announced.back(), R"({message:"verified",status:200,success:true})");
  }

  const FunctionAnswer sendToken =
      host_.CallFunction("PostQelAccountVerificationV1SendToken",
                         FunctionRequest::Post("/qel-account-verification/v1/send-token")
                             .Body("application/json", R"({"mediator":"sms","locale":"xx_XX","device":"phone"})"));
  EXPECT_FALSE(sendToken.failed) << sendToken.error;
  EXPECT_EQ(sendToken.value.Describe(), R"({message:"sent",smsTokenExpireDurationInSec:120,status:200,success:true})");
  EXPECT_EQ(LastCallOf("sendToken").payload, R"({"device":"phone","locale":"de_DE","mediator":"sms"})");

  const FunctionAnswer authenticate =
      host_.CallFunction("PostQelAccountVerificationV1Authenticate",
                         FunctionRequest::Post("/qel-account-verification/v1/authenticate")
                             .Body("application/json", R"({"username":"mallory","password":"hunter2"})"));
  EXPECT_TRUE(authenticate.failed);
  EXPECT_EQ(authenticate.status, 404);
  EXPECT_EQ(authenticate.error, "50% of quota used");
  EXPECT_EQ(LastCallOf("authenticate").payload, R"({"password":"hunter2","username":"ann"})");

  const FunctionAnswer device = host_.CallFunction("GetQelAccountVerificationV1Device",
                                                   FunctionRequest::Get("/qel-account-verification/v1/device"));
  EXPECT_FALSE(device.failed) << device.error;
  EXPECT_EQ(device.value.Describe(), R"({message:"An error occured during device request",status:500,success:false})");

  // The service never answers invalidate; the client stops the plug-in while
  // the call waits, and the call still answers.
  std::future<FunctionAnswer> invalidate = host_.CallFunctionAsync(
      "PostQelAccountVerificationV1Invalidate", FunctionRequest::Post("/qel-account-verification/v1/invalidate"));
  ASSERT_TRUE(host_.serviceProxy().WaitForHeld(1, std::chrono::seconds(10)));
  host_.Stop();
  const FunctionAnswer stopped = invalidate.get();
  EXPECT_TRUE(stopped.failed);
  EXPECT_EQ(stopped.status, 404);
  EXPECT_EQ(stopped.error, "Finalizing");
  EXPECT_TRUE(stopped.released);
}

// A client that stops the plug-in while an is-verified call is out hears
// nothing more from it: shutdown completes the call with "Finalizing", and that
// failure is not announced to subscribers who are already gone.
TEST_F(ThroughTheLibrary, NothingIsSentWhileThePluginStops) {
  host_.serviceProxy().SetResponder([](const ServiceProxyCall&) { return ServiceProxyPlan::Held(); });
  ASSERT_TRUE(host_.Start());
  ASSERT_TRUE(host_.serviceProxy().WaitForHeld(1, std::chrono::seconds(10)));  // the configuration's call
  const FunctionAnswer isVerified =
      host_.CallFunction("GetQelAccountVerificationV1IsVerified", FunctionRequest::Get(kIsVerified));
  EXPECT_FALSE(isVerified.failed) << isVerified.error;
  ASSERT_EQ(host_.serviceProxy().Held().size(), 2u);
  std::atomic<int> sentDuringStop{0};
  host_.SetEventSink([&](const SentEvent&) { ++sentDuringStop; });
  host_.ClearRecords();

  host_.Stop();
  EXPECT_EQ(sentDuringStop.load(), 0);
  EXPECT_TRUE(host_.SentEvents().empty());
}

// A host that hands out one uuid for two requests in flight (in the second
// row the empty text) must not end the client: the earlier request fails with
// a text that says why, and the later one gets the answer.
TEST_F(ThroughTheLibrary, AUuidGivenTwiceFailsTheEarlierRequest) {
  for (const std::string uuid : {"same-uuid", ""}) {
    SCOPED_TRACE("uuid \"" + uuid + "\"");
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.Load(libraryPath, &error)) << error;
    ASSERT_TRUE(host.Handshake({18, 0, 0}));
    host.SetResource("/qel-platform-config/v1/namespaces/AccountVerification",
                     FlatValue::Map({{"Enabled", FlatValue::Bool(true)}, {"PasswordEnabled", FlatValue::Bool(true)}}));
    const std::string route = "/qel-login/v1/service-proxy-uuid-requests";
    host.SetRestAnswer(route, RestAnswer::Value(FlatValue::Text(uuid)));
    auto requestsMade = [&] {
      std::size_t count = 0;
      for (const RestCall& call : host.RestCalls()) count += call.url == route ? 1 : 0;
      return count;
    };
    auto waitForRequests = [&](std::size_t count) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (requestsMade() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return requestsMade() >= count;
    };
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(waitForRequests(1));  // the configuration's is-verified call

    std::future<FunctionAnswer> invalidate = host.CallFunctionAsync(
        "PostQelAccountVerificationV1Invalidate", FunctionRequest::Post("/qel-account-verification/v1/invalidate"));
    ASSERT_TRUE(waitForRequests(2));
    std::future<FunctionAnswer> verify = host.CallFunctionAsync(
        "PostQelAccountVerificationV1Verify", FunctionRequest::Post("/qel-account-verification/v1/verify")
                                                  .Body("application/json", R"({"mediator":"sms","token":"123456"})"));
    ASSERT_TRUE(waitForRequests(3));

    ASSERT_EQ(invalidate.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const FunctionAnswer replaced = invalidate.get();
    EXPECT_TRUE(replaced.failed);
    EXPECT_EQ(replaced.status, 404);
    EXPECT_EQ(replaced.error, "Service proxy request avs.accountverification.invalidate failed: the host gave its "
                              "uuid \"" + uuid + "\" to another request");

    ServiceProxyCall call;
    call.uuid = uuid;
    call.serviceName = "avs.accountverification";
    call.methodName = "verifyToken";
    EXPECT_TRUE(host.DeliverEvent("OnServiceProxyUuidEvent",
                                  ServiceProxyEventPayload(call, {ServiceAnswer("token ok"), "200", ""})));
    ASSERT_EQ(verify.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const FunctionAnswer verified = verify.get();
    EXPECT_FALSE(verified.failed) << verified.error;
    EXPECT_EQ(verified.value.Describe(), R"({message:"token ok",status:200,success:true})");
    host.Stop();
  }
}

// Host entries that keep a wait's label, as a host may to name a stuck wait,
// and read it again when the wait ends.
struct KeptLabel {
  static void VEXA_CDECL BeginWait(HostFunctionTable* self, const char* label, std::uint32_t zero) {
    pointer = label;
    text = label;
    original.beginWait(self, label, zero);
  }
  static void VEXA_CDECL EndWait(HostFunctionTable* self) {
    if (pointer != nullptr) seenAtEnd.push_back(std::string(pointer) == text ? "same" : "changed");
    pointer = nullptr;
    original.endWait(self);
  }
  static inline HostFunctionTable original{};
  static inline const char* pointer = nullptr;
  static inline std::string text;
  static inline std::vector<std::string> seenAtEnd;
};

TEST_F(ThroughTheLibrary, AWaitLabelLivesUntilItsWaitEnds) {
  HostFunctionTable* table = host_.services().functions;
  KeptLabel::original = *table;
  table->beginWait = &KeptLabel::BeginWait;
  table->endWait = &KeptLabel::EndWait;
  host_.serviceProxy().SetResponder([](const ServiceProxyCall& call) {
    if (call.methodName == "device") return ServiceProxyPlan::OnYield({ServiceAnswer("known"), "200", ""});
    return ServiceProxyPlan::Held();
  });
  ASSERT_TRUE(host_.Start());
  const FunctionAnswer device = host_.CallFunction("GetQelAccountVerificationV1Device",
                                                   FunctionRequest::Get("/qel-account-verification/v1/device"));
  EXPECT_FALSE(device.failed) << device.error;
  EXPECT_EQ(KeptLabel::seenAtEnd, std::vector<std::string>{"same"});
  EXPECT_EQ(KeptLabel::text.rfind("Wait: future<", 0), 0u) << KeptLabel::text;
  host_.Stop();
  *table = KeptLabel::original;
}

}  // namespace
}  // namespace Vexa::Host

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kLibraryOption = "--plugin-library=";
    if (std::strncmp(argv[i], kLibraryOption, std::strlen(kLibraryOption)) == 0)
      Vexa::Host::libraryPath = argv[i] + std::strlen(kLibraryOption);
  }
  // Held open for the whole run: a C++ runtime linked into a library sets
  // aside an exception pool on every load that it never returns.
  [[maybe_unused]] void* pinned = Vexa::Platform::OpenLibrary(Vexa::Host::libraryPath);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
