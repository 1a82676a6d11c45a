// The names the plug-in talks to and the answers it gives without asking the
// service.
//
//   Api::SendTokenResponse none = DefaultAnswer<Api::SendTokenResponse>();
//       // success false, message empty, status 500, smsTokenExpireDurationInSec 300
//   Api::IsVerifiedResponse off = ConfigurationAnswer<Api::IsVerifiedResponse>();
//       // success true, kConfigurationMessage, status 200
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "vexa/avs/api_types.h"

namespace Vexa::Client::AVS {

// The server-side service every operation is carried to.
inline constexpr const char* kService = "avs.accountverification";

// The resource that carries the account's verification state to subscribers.
inline constexpr const char* kIsVerifiedPath = "/qel-account-verification/v1/is-verified";

// The host resources the plug-in follows.
inline constexpr const char* kSessionPath = "/qel-login/v1/session";
inline constexpr const char* kRegionLocalePath = "/vexaclient/region-locale";
inline constexpr const char* kConfigurationPath = "/qel-platform-config/v1/namespaces/AccountVerification";

inline constexpr const char* kConfigurationMessage = "platform.config toggle disabled for this environment";
// "occured" is how the client has always spelt it; its user interface may
// match on the text.
inline constexpr const char* kIsVerifiedErrorMessage = "An error occured during IsVerified request";
inline constexpr const char* kDeviceErrorMessage = "An error occured during device request";

// The token lifetime the two token answers carry when the service was not asked.
inline constexpr std::int32_t kDefaultTokenExpirySeconds = 300;

namespace AnswerDetail {

template <class Response>
concept HasTokenExpiry = requires(Response response) {
  response.smsTokenExpireDurationInSec;
};

template <class Response>
Response Make(bool success, std::string message, std::int32_t status) {
  Response response{};
  response.success = success;
  response.message = std::move(message);
  response.status = status;
  if constexpr (HasTokenExpiry<Response>) response.smsTokenExpireDurationInSec = kDefaultTokenExpirySeconds;
  return response;
}

}  // namespace AnswerDetail

// What an operation answers when its gate is closed, and the value a failed
// route keeps (but does not send): success false, message empty, status 500,
// and a token lifetime of 300 seconds where the type has one.
template <class Response>
Response DefaultAnswer() {
  return AnswerDetail::Make<Response>(false, {}, 500);
}

// The verification state while the feature is switched off.
template <class Response>
Response ConfigurationAnswer() {
  return AnswerDetail::Make<Response>(true, kConfigurationMessage, 200);
}

// The cached states after a failed service call.
inline Api::IsVerifiedResponse IsVerifiedErrorAnswer() {
  return AnswerDetail::Make<Api::IsVerifiedResponse>(false, kIsVerifiedErrorMessage, 500);
}
inline Api::DeviceResponse DeviceErrorAnswer() {
  return AnswerDetail::Make<Api::DeviceResponse>(false, kDeviceErrorMessage, 500);
}

}  // namespace Vexa::Client::AVS
