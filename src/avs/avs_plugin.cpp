/*
 * The plug-in's lifecycle and its announcing of the verification state. RegisterApi adds the types
 * and then the routes, Start hands over to StartWatching, and the two accessors copy state under
 * stateMutex_. Every write of the cached verification state goes through SetIsVerified, which
 * numbers the write and passes it to AnnounceIsVerified. That method lets one thread at a time
 * empty nextAnnouncement_ and drops stale generations; PublishIsVerified sends the event again
 * without rebuilding it when the value has not changed.
 */
#include "vexa/avs/avs_plugin.h"

#include "vexa/avs/api_registration.h"
#include "vexa/avs/constants.h"
#include "vexa/avs/routes.h"
#include "vexa/plugin/resource_events.h"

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

AVSPlugin::KnownIsVerified AVSPlugin::SetIsVerified(Api::IsVerifiedResponse value) {
  KnownIsVerified known{std::move(value), 0};
  {
    std::lock_guard lock(stateMutex_);
    state_.cachedIsVerified = known.value;
    // The number is taken under the same lock as the write, so cache and generation always match;
    // the first write gets 1, and the fourth after three writes gets 4.
    known.generation = ++isVerifiedWrites_;
  }
  AnnounceIsVerified(known);
  return known;
}

void AVSPlugin::AnnounceIsVerified(const KnownIsVerified& known) {
  std::unique_lock lock(stateMutex_);
  // An equal generation is not dropped, so VerifyToken can announce again the state it read.
  if (known.generation < announcedGeneration_) return;
  // A newer waiting state wins over this one: with 5 waiting, 4 is dropped.
  if (nextAnnouncement_ && known.generation < nextAnnouncement_->generation) return;
  nextAnnouncement_ = known;
  // The thread already announcing (perhaps this one, further up, when the
  // host delivered a reply from inside the send) takes it next.
  if (announcing_) return;
  announcing_ = true;
  try {
    while (nextAnnouncement_) {
      const KnownIsVerified next = std::move(*nextAnnouncement_);
      nextAnnouncement_.reset();
      // This is set before unlocking, so callers with older generations are turned away while the
      // send runs.
      announcedGeneration_ = next.generation;
      lock.unlock();
      PublishIsVerified(next.value);
      lock.lock();
    }
  } catch (...) {
    // The throw may come from PublishIsVerified while unlocked; relock so that the flag is cleared
    // before rethrowing.
    if (!lock.owns_lock()) lock.lock();
    announcing_ = false;
    throw;
  }
  announcing_ = false;
}

void AVSPlugin::PublishIsVerified(const Api::IsVerifiedResponse& value) {
  if (!lastAnnouncement_ || lastAnnouncement_->value != value) {
    // This is cleared before preparing, so a failed preparation leaves no outdated event to send
    // again, and the next call tries again.
    lastAnnouncement_.reset();
    MaybeType<Failure, PreparedResourceEvent> update = PrepareResourceUpdate(kIsVerifiedPath, value);
    if (update.HasFailure()) return;
    lastAnnouncement_.emplace(LastAnnouncement{value, std::move(update.Value())});
  }
  PublishPrepared(lastAnnouncement_->update);
}

}  // namespace Vexa::Client::AVS
