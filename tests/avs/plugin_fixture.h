// What the end-to-end tests share: the resources and answers as JSON, and a
// fixture with a client whose plug-in starts under a chosen configuration.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "vexa/avs/constants.h"
#include "tests/avs/avs_client.h"

namespace Vexa::Client::AVS::Testing {

inline const std::string kIsVerified = "/qel-account-verification/v1/is-verified";
inline const std::string kVerify = "/qel-account-verification/v1/verify";
inline const std::string kSendToken = "/qel-account-verification/v1/send-token";
inline const std::string kInvalidate = "/qel-account-verification/v1/invalidate";
inline const std::string kDevice = "/qel-account-verification/v1/device";
inline const std::string kAuthenticate = "/qel-account-verification/v1/authenticate";

inline const std::string kFeatureOff = R"({"Enabled":false,"PasswordEnabled":false})";
inline const std::string kFeatureOn = R"({"Enabled":true,"PasswordEnabled":false})";
inline const std::string kPasswordOn = R"({"Enabled":true,"PasswordEnabled":true})";
inline const std::string kPasswordOnly = R"({"Enabled":false,"PasswordEnabled":true})";

inline const std::string kVerifyBody = R"({"mediator":"sms","token":"123456"})";
inline const std::string kSendTokenBody = R"({"device":"phone","locale":"xx_XX","mediator":"sms"})";
inline const std::string kAuthenticateBody = R"({"password":"hunter2","username":"someone-else"})";

// An answer of three fields, as the routes and the resource carry it.
inline std::string Answer(bool success, const std::string& message, std::int32_t status) {
  return R"({"message":")" + message + R"(","status":)" + std::to_string(status) + R"(,"success":)" +
         (success ? "true" : "false") + "}";
}
// The same with a token lifetime.
inline std::string TokenAnswer(bool success, const std::string& message, std::int32_t status, std::int32_t expiry) {
  return R"({"message":")" + message + R"(","smsTokenExpireDurationInSec":)" + std::to_string(expiry) +
         R"(,"status":)" + std::to_string(status) + R"(,"success":)" + (success ? "true" : "false") + "}";
}

inline const std::string kConfigurationAnswer = Answer(true, kConfigurationMessage, 200);
inline const std::string kDefaultAnswer = Answer(false, "", 500);
inline const std::string kDefaultTokenAnswer = TokenAnswer(false, "", 500, 300);

class PluginTest : public ::testing::Test {
 protected:
  // Serves the configuration (none: its GET fails) and starts the plug-in.
  void StartWith(const std::optional<std::string>& configuration) {
    if (configuration) client.ServeResource(kConfigurationPath, *configuration);
    ASSERT_TRUE(client.Start());
  }

  // Calls a route and checks that it succeeded; its answer.
  std::string Succeeds(const RouteCall& call) {
    const RouteReply reply = client.Call(call);
    EXPECT_FALSE(reply.failed) << reply.error;
    EXPECT_EQ(reply.status, 0);
    return reply.value;
  }

  AvsClient client;
};

}  // namespace Vexa::Client::AVS::Testing
