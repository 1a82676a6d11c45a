#include "avs/avs_plugin.h"

#include "avs/api_registration.h"

namespace Vexa::Client::AVS {

AVSPlugin::AVSPlugin() = default;

AVSPlugin::~AVSPlugin() = default;

// The types come first: the routes' arguments and answers refer to them.
void AVSPlugin::RegisterApi() { RegisterApiTypes(typeRegistry(), typeNamePrefix(), categoryPath()); }

bool AVSPlugin::Start() {
  StartWatching();
  return true;
}

void AVSPlugin::StartWatching() {}

}  // namespace Vexa::Client::AVS
