// The three host resources that drive the plug-in's state.
#include "vexa/avs/avs_plugin.h"
#include "vexa/avs/constants.h"
#include "vexa/plugin/debug_trace.h"
#include "vexa/plugin/resource_events.h"

namespace Vexa::Client::AVS {
namespace {

bool SignedIn(const Api::LoginSession& session) {
  return session.state == Api::LoginSessionState::SUCCEEDED && session.accountId != 0 && session.summonerId != 0;
}

}  // namespace

void AVSPlugin::StartWatching() {
  WatchResource<Api::LoginSession>(
      kSessionPath, [this](const std::string&, PluginResourceEventType type, const Api::LoginSession& session) {
        OnLoginSession(type, session);
      });
  WatchResource<BindingProperty>(kRegionLocalePath,
                                 [this](const std::string&, PluginResourceEventType type, const BindingProperty& data) {
                                   OnRegionLocale(type, data);
                                 });
  WatchResource<Api::AVSConfig>(kConfigurationPath,
                                [this](const std::string&, PluginResourceEventType type, const Api::AVSConfig& config) {
                                  OnConfiguration(type, config);
                                });
}

void AVSPlugin::OnLoginSession(PluginResourceEventType type, const Api::LoginSession& session) {
  std::lock_guard lock(stateMutex_);
  if (type == PluginResourceEventType::Delete) {
    state_.loggedIn = false;
    state_.sessionUsername.clear();
    return;
  }
  // The user name is taken once, on the change to signed in: updates while
  // signed in keep it, so authenticate goes on naming the account that
  // signed in.
  const bool wasSignedIn = state_.loggedIn;
  state_.loggedIn = SignedIn(session);
  if (!wasSignedIn && state_.loggedIn) state_.sessionUsername = session.username;
}

void AVSPlugin::OnRegionLocale(PluginResourceEventType type, const BindingProperty& data) {
  if (type == PluginResourceEventType::Delete) return;
  std::string region = data.FindField("region").ToString();
  std::string locale = data.FindField("locale").ToString();
  DebugTrace("HandleRegionChange region: %s", region.c_str());
  DebugTrace("HandleRegionChange locale: %s", locale.c_str());
  std::lock_guard lock(stateMutex_);
  state_.region = std::move(region);
  state_.locale = std::move(locale);
}

void AVSPlugin::OnConfiguration(PluginResourceEventType type, const Api::AVSConfig& config) {
  // A deleted namespace leaves the last configuration in force.
  if (type == PluginResourceEventType::Delete) return;
  {
    std::lock_guard lock(stateMutex_);
    state_.avsConfig = config;
  }
  // Refreshes the verification state under the new gate; its answer is the
  // cache, which nobody asked for here.
  (void)IsVerified();
}

}  // namespace Vexa::Client::AVS
