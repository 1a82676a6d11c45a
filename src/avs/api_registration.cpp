/*
 * Registers the AVS client's request, response, session and configuration types with a
 * TypeRegistry, under one name prefix and one tag list. RegisterApiTypes calls BeginType for each
 * type and chains its fields or enum values onto the builder it returns. The six answer types
 * share RegisterResponseType, which adds their three common fields and hands the builder back.
 * Order matters for the enum, which must be registered before the session type that refers to it.
 */
#include "vexa/avs/api_registration.h"

#include "vexa/avs/api_types.h"
#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"

namespace Vexa::Client::AVS {
namespace {

// The three fields every answer starts with; two answers add a fourth.
template <class Response>
TypeBuilder RegisterResponseType(TypeRegistry& registry, const std::vector<std::string>& tags,
                                 const std::string& name) {
  // The builder is returned unfinished so that a caller can chain more fields onto it, as the
  // send-token and invalidate answers do; all three fields are registered as required.
  return registry.BeginType<Response>(name)
      .AddTags(tags)
      .AddField("success", &Response::success, {}, kFieldRequired)
      .AddField("message", &Response::message, {}, kFieldRequired)
      .AddField("status", &Response::status, {}, kFieldRequired);
}

}  // namespace

// Each registered name is the prefix followed by the type's own name, so a prefix of "X" gives
// "XLoginSession"; every type gets the same tag list. Enumerator values are given explicitly, so
// the order they are listed in does not set them.
void RegisterApiTypes(TypeRegistry& registry, const std::string& prefix, const std::vector<std::string>& tags) {
  // The enum goes first: LoginSession's "state" finds it by id when added.
  registry.BeginType<Api::LoginSessionState>(prefix + "LoginSessionState")
      .AddTags(tags)
      .AddEnumValue("IN_PROGRESS", 0)
      .AddEnumValue("ERROR", 3)
      .AddEnumValue("SUCCEEDED", 1)
      .AddEnumValue("LOGGING_OUT", 2);

  registry.BeginType<Api::LoginSession>(prefix + "LoginSession")
      .AddTags(tags)
      .AddField("state", &Api::LoginSession::state, {}, kFieldRequired)
      .AddField("summonerId", &Api::LoginSession::summonerId, {}, kFieldRequired)
      .AddField("accountId", &Api::LoginSession::accountId, {}, kFieldRequired)
      .AddField("username", &Api::LoginSession::username, {}, kFieldRequired);

  registry.BeginType<Api::AVSConfig>(prefix + "AVSConfig")
      .AddTags(tags)
      .AddField("Enabled", &Api::AVSConfig::Enabled, {}, kFieldRequired)
      .AddField("PasswordEnabled", &Api::AVSConfig::PasswordEnabled, {}, kFieldRequired);

  registry.BeginType<Api::VerifyRequest>(prefix + "VerifyRequest")
      .AddTags(tags)
      .AddField("mediator", &Api::VerifyRequest::mediator, {}, kFieldRequired)
      .AddField("token", &Api::VerifyRequest::token, {}, kFieldRequired);

  registry.BeginType<Api::SendTokenRequest>(prefix + "SendTokenRequest")
      .AddTags(tags)
      .AddField("mediator", &Api::SendTokenRequest::mediator, {}, kFieldRequired)
      .AddField("locale", &Api::SendTokenRequest::locale, {}, kFieldRequired)
      .AddField("device", &Api::SendTokenRequest::device, {}, kFieldRequired);

  registry.BeginType<Api::AuthenticateRequest>(prefix + "AuthenticateRequest")
      .AddTags(tags)
      .AddField("username", &Api::AuthenticateRequest::username, {}, kFieldRequired)
      .AddField("password", &Api::AuthenticateRequest::password, {}, kFieldRequired);

  RegisterResponseType<Api::IsVerifiedResponse>(registry, tags, prefix + "IsVerifiedResponse");
  RegisterResponseType<Api::DeviceResponse>(registry, tags, prefix + "DeviceResponse");
  RegisterResponseType<Api::VerifyResponse>(registry, tags, prefix + "VerifyResponse");
  // Chaining onto the returned builder appends the fourth field after the three common ones.
  RegisterResponseType<Api::SendTokenResponse>(registry, tags, prefix + "SendTokenResponse")
      .AddField("smsTokenExpireDurationInSec", &Api::SendTokenResponse::smsTokenExpireDurationInSec, {}, kFieldRequired);
  RegisterResponseType<Api::InvalidateResponse>(registry, tags, prefix + "InvalidateResponse")
      .AddField("smsTokenExpireDurationInSec", &Api::InvalidateResponse::smsTokenExpireDurationInSec, {}, kFieldRequired);
  RegisterResponseType<Api::AuthenticateResponse>(registry, tags, prefix + "AuthenticateResponse");
}

}  // namespace Vexa::Client::AVS
