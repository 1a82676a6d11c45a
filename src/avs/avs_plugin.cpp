#include "avs/avs_plugin.h"

namespace Vexa::Client::AVS {

AVSPlugin::AVSPlugin() = default;

AVSPlugin::~AVSPlugin() = default;

void AVSPlugin::RegisterApi() {}

bool AVSPlugin::Start() {
  StartWatching();
  return true;
}

void AVSPlugin::StartWatching() {}

}  // namespace Vexa::Client::AVS
