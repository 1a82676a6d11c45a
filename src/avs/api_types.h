// The account-verification API: the host resources the plug-in reads, the
// bodies of its routes and the answers of its routes and of the server
// service. Field names are the JSON names, exactly.
#pragma once

#include <cstdint>
#include <string>

namespace Vexa::Client::AVS::Api {

// Registered in the order IN_PROGRESS, ERROR, SUCCEEDED, LOGGING_OUT; the
// numbers are not in name order.
enum class LoginSessionState : std::int32_t {
  IN_PROGRESS = 0,
  SUCCEEDED = 1,
  LOGGING_OUT = 2,
  ERROR = 3,
};

// The part of the host's login session the plug-in reads.
struct LoginSession {
  LoginSessionState state = LoginSessionState::IN_PROGRESS;
  std::uint64_t summonerId = 0;
  std::uint64_t accountId = 0;
  std::string username;
};

// The platform-configuration namespace AccountVerification.
struct AVSConfig {
  bool Enabled = false;
  bool PasswordEnabled = false;
};

struct VerifyRequest {
  std::string mediator;
  std::string token;
};

struct SendTokenRequest {
  std::string mediator;
  std::string locale;
  std::string device;
};

struct AuthenticateRequest {
  std::string username;
  std::string password;
};

struct IsVerifiedResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;

  friend bool operator==(const IsVerifiedResponse&, const IsVerifiedResponse&) = default;
};

struct DeviceResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
};

struct VerifyResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
};

struct AuthenticateResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
};

struct SendTokenResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
  std::int32_t smsTokenExpireDurationInSec = 0;
};

struct InvalidateResponse {
  bool success = false;
  std::string message;
  std::int32_t status = 0;
  std::int32_t smsTokenExpireDurationInSec = 0;
};

}  // namespace Vexa::Client::AVS::Api
