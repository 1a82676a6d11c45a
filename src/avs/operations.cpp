// The six operations behind the routes: the gate, the service call, what is
// cached and announced.
#include <future>
#include <utility>

#include "avs/avs_plugin.h"
#include "avs/constants.h"
#include "plugin/awaiting.h"
#include "plugin/debug_trace.h"
#include "plugin/service_proxy.h"

namespace Vexa::Client::AVS {
namespace {

// The call awaited by a route handler; its thread goes back to the host while
// the reply is outstanding.
template <class Response, class Payload>
MaybeType<Failure, Response> CallAndAwait(AppModule& module, const char* method, const Payload& payload) {
  return module.Await(module.ServiceProxyRequest<Response>(kService, method, payload));
}

}  // namespace

Api::IsVerifiedResponse AVSPlugin::IsVerified() { return CheckIsVerified().value; }

AVSPlugin::KnownIsVerified AVSPlugin::CheckIsVerified() {
  bool enabled = false;
  KnownIsVerified known;
  {
    std::lock_guard lock(stateMutex_);
    enabled = state_.avsConfig.Enabled;
    known = {state_.cachedIsVerified, isVerifiedWrites_};
  }
  if (!enabled) {
    const auto answer = ConfigurationAnswer<Api::IsVerifiedResponse>();
    return SetIsVerified(answer);
  }
  // The caller gets what was known before this call; the reply, which may
  // come on another thread at any time, is announced by itself.
  CallServiceProxy<Api::IsVerifiedResponse>(
      kService, "isVerified", BindingProperty(), [this](MaybeType<Failure, Api::IsVerifiedResponse> reply) {
        SetIsVerified(reply.HasFailure() ? IsVerifiedErrorAnswer() : reply.Value());
      });
  return known;
}

Api::DeviceResponse AVSPlugin::Device() {
  Api::DeviceResponse device = ConfigurationAnswer<Api::DeviceResponse>();
  if (Configuration().Enabled) {
    auto reply = CallAndAwait<Api::DeviceResponse>(*this, "device", BindingProperty());
    device = reply.HasFailure() ? DeviceErrorAnswer() : std::move(reply).Value();
  }
  std::lock_guard lock(stateMutex_);
  state_.cachedDevice = device;
  return device;
}

MaybeType<Failure, Api::VerifyResponse> AVSPlugin::VerifyToken(const Api::VerifyRequest& request) {
  auto answer = DefaultAnswer<Api::VerifyResponse>();
  if (!Configuration().Enabled) {
    SetIsVerified(ConfigurationAnswer<Api::IsVerifiedResponse>());
    return answer;
  }
  auto reply = CallAndAwait<Api::VerifyResponse>(*this, "verifyToken", request);
  if (reply.HasFailure()) {
    const Failure& failure = reply.GetFailure();
    DebugTrace(
        "qel-account-verification: avs.accountVerification.verifyToken failed: Error code: '%d', error message: %s",
        failure.Code(), std::string(failure.Message()).c_str());
    return failure;
  }
  answer = std::move(reply).Value();
  // Whatever the service said, the verification state may have moved: ask
  // again, and tell subscribers what is known meanwhile.
  AnnounceIsVerified(CheckIsVerified());
  DebugTrace(
      "qel-account-verification: avs.accountVerification.verifyToken: server response OK, LCDS retrieved: "
      "[success: '%d', message: '%s']",
      answer.success ? 1 : 0, answer.message.c_str());
  return answer;
}

MaybeType<Failure, Api::SendTokenResponse> AVSPlugin::SendToken(Api::SendTokenRequest request) {
  auto answer = DefaultAnswer<Api::SendTokenResponse>();
  {
    std::unique_lock lock(stateMutex_);
    if (!state_.avsConfig.Enabled) return answer;
    // The service sends the token text in the client's own language, whatever
    // the caller asked for.
    request.locale = state_.locale;
  }
  auto reply = CallAndAwait<Api::SendTokenResponse>(*this, "sendToken", request);
  if (reply.HasFailure()) {
    const Failure& failure = reply.GetFailure();
    DebugTrace(
        "qel-account-verification: avs.accountVerification.sendToken failed: Error code: '%d', error message: %s",
        failure.Code(), std::string(failure.Message()).c_str());
    return failure;
  }
  answer = std::move(reply).Value();
  DebugTrace(
      "qel-account-verification: avs.accountVerification.sendToken: server response OK, LCDS retrieved: "
      "[success: '%d', message: '%s']",
      answer.success ? 1 : 0, answer.message.c_str());
  return answer;
}

MaybeType<Failure, Api::InvalidateResponse> AVSPlugin::Invalidate() {
  auto answer = DefaultAnswer<Api::InvalidateResponse>();
  if (!Configuration().Enabled) {
    SetIsVerified(ConfigurationAnswer<Api::IsVerifiedResponse>());
    return answer;
  }
  auto reply = CallAndAwait<Api::InvalidateResponse>(*this, "invalidate", BindingProperty());
  if (reply.HasFailure()) {
    const Failure& failure = reply.GetFailure();
    DebugTrace(
        "qel-account-verification: avs.accountVerification.invalidate failed: Error code: '%d', error message: %s",
        failure.Code(), std::string(failure.Message()).c_str());
    return failure;
  }
  answer = std::move(reply).Value();
  DebugTrace(
      "qel-account-verification: avs.accountVerification.invalidate: server response OK, LCDS retrieved: "
      "[success: '%d', message: '%s']",
      answer.success ? 1 : 0, answer.message.c_str());
  return answer;
}

MaybeType<Failure, Api::AuthenticateResponse> AVSPlugin::Authenticate(Api::AuthenticateRequest request) {
  auto answer = DefaultAnswer<Api::AuthenticateResponse>();
  {
    std::unique_lock lock(stateMutex_);
    if (!state_.avsConfig.Enabled || !state_.avsConfig.PasswordEnabled) return answer;
    // Only the account that signed in may be authenticated, whatever name the
    // caller sent.
    request.username = state_.sessionUsername;
  }
  auto reply = CallAndAwait<Api::AuthenticateResponse>(*this, "authenticate", request);
  if (reply.HasFailure()) {
    const Failure& failure = reply.GetFailure();
    DebugTrace(
        "qel-account-verification: avs.accountVerification.authenticate failed: Error code: '%d', error message: %s",
        failure.Code(), std::string(failure.Message()).c_str());
    return failure;
  }
  answer = std::move(reply).Value();
  DebugTrace(
      "qel-account-verification: avs.accountVerification.authenticate: server response OK, LCDS retrieved: "
      "[success: '%d', message: '%s']",
      answer.success ? 1 : 0, answer.message.c_str());
  return answer;
}

}  // namespace Vexa::Client::AVS
