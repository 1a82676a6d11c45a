// The login session, which tells the plug-in who is signed in.
#include "greeting_plugin.h"
#include "vexa/plugin/resource_events.h"

namespace Greeting {

// [docs:watch]
void GreetingPlugin::WatchSession() {
  WatchResource<Api::LoginSession>(
      kSessionPath, [this](const std::string&, Vexa::PluginResourceEventType type, const Api::LoginSession& session) {
        OnLoginSession(type, session);
      });
}

void GreetingPlugin::OnLoginSession(Vexa::PluginResourceEventType type, const Api::LoginSession& session) {
  // A deleted session reaches the watcher as an empty one: nobody is signed in.
  const bool signedIn = type != Vexa::PluginResourceEventType::Delete && session.state == "SUCCEEDED";
  std::lock_guard lock(stateMutex_);
  signedInUser_ = signedIn ? session.username : std::string();
}
// [docs:end]

}  // namespace Greeting
