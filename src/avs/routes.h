// The plug-in's REST functions, under /qel-account-verification/v1/.
//
//   GET  is-verified    IsVerifiedResponse                           isVerified
//   POST verify         VerifyRequest (body)       VerifyResponse    verifyToken
//   POST send-token     SendTokenRequest (body)    SendTokenResponse sendToken
//   POST invalidate     InvalidateResponse                           invalidate
//   GET  device         DeviceResponse                               device
//   POST authenticate   AuthenticateRequest (body) AuthenticateResponse authenticate
//
// Each function is named from its method and path
// (GetQelAccountVerificationV1IsVerified, ...), tagged with the plug-in's
// category path, and answers through RouteAnswer (avs/route_answer.h).
#pragma once

namespace Vexa::Client::AVS {

class AVSPlugin;

// Registers the six routes, in the order above, in the plug-in's registry.
void RegisterRoutes(AVSPlugin& plugin);

}  // namespace Vexa::Client::AVS
