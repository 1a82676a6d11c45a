// AVSPlugin: the account-verification plug-in object.
//
// The library's entry point creates exactly one, runs the handshake with it and
// hands it to the host; it lives until the host calls StopPlugin. Its members
// are read and written only on behalf of the host's calls and are not locked.
#pragma once

#include <string>

#include "avs/api_types.h"
#include "plugin/app_module.h"

namespace Vexa::Client::AVS {

// The short name the plug-in is known by.
inline constexpr const char* kShortName = "qel-account-verification";

class AVSPlugin : public AppModule {
 public:
  AVSPlugin();
  ~AVSPlugin() override;

  // Registers the API types and the routes.
  void RegisterApi() override;
  // Starts watching the host resources; always true.
  bool Start() override;
  // Slot 15: subscribes to the login session, the region and locale, and the
  // platform configuration.
  virtual void StartWatching();

  // Last "region" and "locale" of the region-locale resource.
  std::string region;
  std::string locale;
  // True while the login session is signed in.
  bool loggedIn = false;
  // The last known verification state and device answer; status 500 until a
  // first answer or a disabled configuration replaces it.
  Api::IsVerifiedResponse cachedIsVerified{false, {}, 500};
  Api::DeviceResponse cachedDevice{false, {}, 500};
  // The configuration gate of every operation; off until configured.
  Api::AVSConfig avsConfig{false, false};
  // User name of the signed-in session.
  std::string sessionUsername;
};

}  // namespace Vexa::Client::AVS
