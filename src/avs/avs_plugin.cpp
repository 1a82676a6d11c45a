#include "avs/avs_plugin.h"

#include "avs/api_registration.h"
#include "avs/constants.h"
#include "avs/routes.h"
#include "plugin/resource_events.h"

namespace Vexa::Client::AVS {

AVSPlugin::AVSPlugin() = default;

AVSPlugin::~AVSPlugin() = default;

// The types come first: the routes' arguments and answers refer to them.
void AVSPlugin::RegisterApi() {
  RegisterApiTypes(typeRegistry(), typeNamePrefix(), categoryPath());
  RegisterRoutes(*this);
}

bool AVSPlugin::Start() {
  StartWatching();
  return true;
}

AVSState AVSPlugin::Snapshot() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

Api::AVSConfig AVSPlugin::Configuration() const {
  std::lock_guard lock(stateMutex_);
  return state_.avsConfig;
}

void AVSPlugin::SetIsVerified(const Api::IsVerifiedResponse& value) {
  {
    std::lock_guard lock(stateMutex_);
    state_.cachedIsVerified = value;
  }
  AnnounceIsVerified(value);
}

void AVSPlugin::AnnounceIsVerified(const Api::IsVerifiedResponse& value) { PublishResource(kIsVerifiedPath, value); }

}  // namespace Vexa::Client::AVS
