/*
 * Wires the six REST routes to the plug-in's operations. Each handler captures the plug-in by
 * pointer and calls one operation. The routes whose operation can fail answer through RouteAnswer;
 * is-verified and device are wrapped by Answer. Body-taking routes name their registered request
 * type with BodyArgument.
 */
#include "vexa/avs/routes.h"

#include "vexa/avs/avs_plugin.h"
#include "vexa/avs/constants.h"
#include "vexa/avs/route_answer.h"
#include "vexa/rest/route_registration.h"

namespace Vexa::Client::AVS {
namespace {

constexpr const char* kVerifyRoute = "/qel-account-verification/v1/verify";
constexpr const char* kSendTokenRoute = "/qel-account-verification/v1/send-token";
constexpr const char* kInvalidateRoute = "/qel-account-verification/v1/invalidate";
constexpr const char* kDeviceRoute = "/qel-account-verification/v1/device";
constexpr const char* kAuthenticateRoute = "/qel-account-verification/v1/authenticate";

// For the two operations that never fail: the value goes out as it is, with no failure status.
template <class Response>
RemotingTypedResult<Response> Answer(Response response) {
  return RemotingTypedResult<Response>(std::move(response));
}

}  // namespace

void RegisterRoutes(AVSPlugin& plugin) {
  TypeRegistry& registry = plugin.typeRegistry();
  const std::vector<std::string>& tags = plugin.categoryPath();
  // The handlers keep this raw pointer, so the plug-in must outlive every registered route.
  AVSPlugin* self = &plugin;

  // This is the same path as the resource event, so the route and the announcements share one
  // name.
  RegisterRoute(
      registry, HttpMethod::Get, kIsVerifiedPath, [self] { return Answer(self->IsVerified()); }, tags);
  RegisterRoute(
      registry, HttpMethod::Post, kVerifyRoute,
      [self](Api::VerifyRequest request) { return RouteAnswer(self->VerifyToken(request)); }, tags)
      .BodyArgument("VerifyRequest");
  // SendToken takes its argument by value and overwrites the locale, so the body is moved in, not
  // copied.
  RegisterRoute(
      registry, HttpMethod::Post, kSendTokenRoute,
      [self](Api::SendTokenRequest request) { return RouteAnswer(self->SendToken(std::move(request))); }, tags)
      .BodyArgument("SendTokenRequest");
  RegisterRoute(
      registry, HttpMethod::Post, kInvalidateRoute, [self] { return RouteAnswer(self->Invalidate()); }, tags);
  RegisterRoute(
      registry, HttpMethod::Get, kDeviceRoute, [self] { return Answer(self->Device()); }, tags);
  RegisterRoute(
      registry, HttpMethod::Post, kAuthenticateRoute,
      [self](Api::AuthenticateRequest request) { return RouteAnswer(self->Authenticate(std::move(request))); }, tags)
      .BodyArgument("AuthenticateRequest");
}

}  // namespace Vexa::Client::AVS
