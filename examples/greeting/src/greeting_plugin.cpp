#include "greeting_plugin.h"

#include "api_registration.h"
#include "routes.h"
#include "vexa/plugin/plugin_entry.h"

namespace Greeting {

// The types come first: the routes' arguments and answers refer to them.
// [docs:register]
void GreetingPlugin::RegisterApi() {
  RegisterApiTypes(typeRegistry(), typeNamePrefix(), categoryPath());
  RegisterRoutes(*this);
}
// [docs:end]

bool GreetingPlugin::Start() {
  WatchSession();
  return true;
}

std::string GreetingPlugin::SignedInUser() const {
  std::lock_guard lock(stateMutex_);
  return signedInUser_;
}

}  // namespace Greeting

// The library's one exported function, load_greeting.
// [docs:entry]
VEXA_PLUGIN(Greeting::GreetingPlugin)
// [docs:end]
