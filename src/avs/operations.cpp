// The six operations behind the routes: the gate, the service call, what is
// cached and announced.
#include <future>
#include <utility>

#include "vexa/avs/avs_plugin.h"
#include "vexa/avs/constants.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/debug_trace.h"
#include "vexa/plugin/service_proxy.h"

namespace Vexa::Client::AVS {
namespace {

// The call awaited by a route handler; its thread goes back to the host while
// the reply is outstanding. The outcome is traced under the method's name: the
// failure with its code, or what the service said.
template <class Response, class Payload>
MaybeType<Failure, Response> TracedCall(AppModule& module, const char* method, const Payload& payload) {
  auto reply = module.Await(module.ServiceProxyRequest<Response>(kService, method, payload));
  if (reply.HasFailure()) {
    const Failure& failure = reply.GetFailure();
    DebugTrace("qel-account-verification: avs.accountVerification.%s failed: Error code: '%d', error message: %s",
               method, failure.Code(), std::string(failure.Message()).c_str());
  } else {
    DebugTrace(
        "qel-account-verification: avs.accountVerification.%s: server response OK, LCDS retrieved: "
        "[success: '%d', message: '%s']",
        method, reply.Value().success ? 1 : 0, reply.Value().message.c_str());
  }
  return reply;
}

}  // namespace

Api::IsVerifiedResponse AVSPlugin::IsVerified() { return CheckIsVerified().value; }

AVSPlugin::KnownIsVerified AVSPlugin::CheckIsVerified() {
  bool enabled = false;
  KnownIsVerified known;
  {
    std::lock_guard lock(stateMutex_);
    enabled = state_.avsConfig.Enabled;
    // With the feature off the cached state is about to be replaced: it is
    // not copied.
    if (enabled) known = {state_.cachedIsVerified, isVerifiedWrites_};
  }
  if (!enabled) return SetIsVerified(ConfigurationAnswer<Api::IsVerifiedResponse>());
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
    auto reply = Await(ServiceProxyRequest<Api::DeviceResponse>(kService, "device", BindingProperty()));
    device = reply.HasFailure() ? DeviceErrorAnswer() : std::move(reply).Value();
  }
  std::lock_guard lock(stateMutex_);
  state_.cachedDevice = device;
  return device;
}

MaybeType<Failure, Api::VerifyResponse> AVSPlugin::VerifyToken(const Api::VerifyRequest& request) {
  if (!Configuration().Enabled) {
    SetIsVerified(ConfigurationAnswer<Api::IsVerifiedResponse>());
    return DefaultAnswer<Api::VerifyResponse>();
  }
  auto reply = TracedCall<Api::VerifyResponse>(*this, "verifyToken", request);
  // Whatever the service said, the verification state may have moved: ask
  // again, and tell subscribers what is known meanwhile.
  if (!reply.HasFailure()) AnnounceIsVerified(CheckIsVerified());
  return reply;
}

MaybeType<Failure, Api::SendTokenResponse> AVSPlugin::SendToken(Api::SendTokenRequest request) {
  {
    std::unique_lock lock(stateMutex_);
    if (!state_.avsConfig.Enabled) return DefaultAnswer<Api::SendTokenResponse>();
    // The service sends the token text in the client's own language, whatever
    // the caller asked for.
    request.locale = state_.locale;
  }
  return TracedCall<Api::SendTokenResponse>(*this, "sendToken", request);
}

MaybeType<Failure, Api::InvalidateResponse> AVSPlugin::Invalidate() {
  if (!Configuration().Enabled) {
    SetIsVerified(ConfigurationAnswer<Api::IsVerifiedResponse>());
    return DefaultAnswer<Api::InvalidateResponse>();
  }
  return TracedCall<Api::InvalidateResponse>(*this, "invalidate", BindingProperty());
}

MaybeType<Failure, Api::AuthenticateResponse> AVSPlugin::Authenticate(Api::AuthenticateRequest request) {
  {
    std::unique_lock lock(stateMutex_);
    if (!state_.avsConfig.Enabled || !state_.avsConfig.PasswordEnabled)
      return DefaultAnswer<Api::AuthenticateResponse>();
    // Only the account that signed in may be authenticated, whatever name the
    // caller sent.
    request.username = state_.sessionUsername;
  }
  return TracedCall<Api::AuthenticateResponse>(*this, "authenticate", request);
}

}  // namespace Vexa::Client::AVS
