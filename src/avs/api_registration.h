// Registration of the account-verification API types with a module's type
// registry.
//
//   RegisterApiTypes(registry, "QelAccountVerification", {"Plugins", "Plugin qel-account-verification"});
//   registry.FindType<Api::LoginSession>()->name;   // "QelAccountVerificationLoginSession"
#pragma once

#include <string>
#include <vector>

namespace Vexa {
class TypeRegistry;
}

namespace Vexa::Client::AVS {

// Registers the twelve API types in this order: LoginSessionState,
// LoginSession, AVSConfig, VerifyRequest, SendTokenRequest,
// AuthenticateRequest, IsVerifiedResponse, DeviceResponse, VerifyResponse,
// SendTokenResponse, InvalidateResponse, AuthenticateResponse. Each is named
// `typeNamePrefix` followed by its own name and tagged with `categoryPath`;
// a name already registered keeps its first description.
void RegisterApiTypes(TypeRegistry& registry, const std::string& typeNamePrefix,
                      const std::vector<std::string>& categoryPath);

}  // namespace Vexa::Client::AVS
