// AVSPlugin: the account-verification plug-in object.
//
// The library's entry point creates exactly one, runs the handshake with it and
// hands it to the host; it lives until the host calls StopPlugin. Its API
// registration adds the API types and the six routes; Start watches the login
// session, the region and locale and the platform configuration, which drive
// its state; each route runs one of the operations below.
//
// The host calls in on threads of its own: resource events and service
// replies write the state while route handlers read it. The state is guarded
// by the plug-in's lock, which is never held while the plug-in calls the host,
// announces a resource or awaits a reply: an operation copies what it needs,
// lets go, then calls.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "vexa/avs/api_types.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/binding/value/property.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/host_types.h"

namespace Vexa::Client::AVS {

// The short name the plug-in is known by.
inline constexpr const char* kShortName = "qel-account-verification";

// What the plug-in knows of its surroundings and its last answers.
struct AVSState {
  // Last "region" and "locale" of the region-locale resource.
  std::string region;
  std::string locale;
  // True while the login session is signed in.
  bool loggedIn = false;
  // The last known verification state and device answer; status 500 until a
  // first answer or a disabled configuration replaces them. Nothing resets
  // them: they are only overwritten.
  Api::IsVerifiedResponse cachedIsVerified{false, {}, 500};
  Api::DeviceResponse cachedDevice{false, {}, 500};
  // The configuration gate of every operation; off until configured.
  Api::AVSConfig avsConfig{false, false};
  // User name of the signed-in session.
  std::string sessionUsername;
};

class AVSPlugin : public AppModule {
 public:
  AVSPlugin();
  ~AVSPlugin() override;

  // Registers the API types, then the routes.
  void RegisterApi() override;
  // Starts watching the host resources; always true.
  bool Start() override;
  // Watches the login session, the region and locale, and the platform
  // configuration, in that order.
  virtual void StartWatching();

  // A copy of the state, taken under the plug-in's lock.
  AVSState Snapshot() const;

  // The operations, one per route. Each checks its configuration gate; with
  // the gate closed it answers without asking the service. isVerified and
  // device never fail; the others fail only when the service call does.

  // The cached verification state. With the feature on it also starts a fresh
  // "isVerified" call (not awaited) whose reply replaces the cache and is
  // announced; the answer is the cache from before that call.
  Api::IsVerifiedResponse IsVerified();
  // The "device" answer, kept as the cached device state; a failed call
  // leaves the device error there instead.
  Api::DeviceResponse Device();
  // Forwards the body unchanged, then refreshes the verification state.
  MaybeType<Failure, Api::VerifyResponse> VerifyToken(const Api::VerifyRequest& request);
  // Forwards the body with the locale replaced by the plug-in's.
  MaybeType<Failure, Api::SendTokenResponse> SendToken(Api::SendTokenRequest request);
  MaybeType<Failure, Api::InvalidateResponse> Invalidate();
  // Forwards the body with the user name replaced by the signed-in session's.
  MaybeType<Failure, Api::AuthenticateResponse> Authenticate(Api::AuthenticateRequest request);

 private:
  // Resource handlers (the watchers started by StartWatching).
  void OnLoginSession(PluginResourceEventType type, const Api::LoginSession& session);
  void OnRegionLocale(PluginResourceEventType type, const BindingProperty& data);
  void OnConfiguration(PluginResourceEventType type, const Api::AVSConfig& config);

  // The configuration gate, read under the lock.
  Api::AVSConfig Configuration() const;
  // A cached verification state with the number of the write that made it.
  struct KnownIsVerified {
    Api::IsVerifiedResponse value;
    std::uint64_t generation = 0;
  };
  // IsVerified, with the generation of the answer it returns.
  KnownIsVerified CheckIsVerified();
  // Stores `value` as the cached verification state and announces it; the
  // state with its generation.
  KnownIsVerified SetIsVerified(Api::IsVerifiedResponse value);
  // Sends the is-verified resource event with a cached state, unless a later
  // one has been announced already (verify announces the state from before
  // its fresh call, whose reply may have come first). Announcements leave in
  // the order of their generations: one thread at a time sends them, the
  // newest waiting one next, and never with the lock held.
  void AnnounceIsVerified(const KnownIsVerified& known);
  // Sends one announcement; only the thread announcing calls it.
  void PublishIsVerified(const Api::IsVerifiedResponse& value);

  mutable std::mutex stateMutex_;
  AVSState state_;
  // Under stateMutex_: the writes of cachedIsVerified so far, and the
  // announcer's books.
  std::uint64_t isVerifiedWrites_ = 0;
  std::uint64_t announcedGeneration_ = 0;
  bool announcing_ = false;
  std::optional<KnownIsVerified> nextAnnouncement_;
  // The announcing thread's own: the state it announced last, with that
  // announcement ready to be sent again. With the feature off every call
  // announces the same fixed answer, and converting it each time was most of
  // the call's work.
  struct LastAnnouncement {
    Api::IsVerifiedResponse value;
    PreparedResourceEvent update;
  };
  std::optional<LastAnnouncement> lastAnnouncement_;
};

}  // namespace Vexa::Client::AVS
