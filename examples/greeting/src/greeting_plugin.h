// GreetingPlugin: a small back-end plug-in that greets people.
//
//   GET  /greeting/v1/hello/{name}   Greeting               "Hello, ann!"
//   POST /greeting/v1/welcome        WelcomeRequest (body)  Greeting
//
// It watches the client's login session to know who is signed in; a welcome
// asks the phrasebook service for the word of welcome in the language asked
// for, awaits it, publishes the greeting as /greeting/v1/last-welcome and
// logs it.
//
// The host calls in on threads of its own: session events write the state
// while route handlers read it. The state is guarded by the plug-in's lock,
// which is never held while the plug-in calls the host or awaits a reply.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "api_types.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/plugin/app_module.h"

namespace Greeting {

// The host resource the plug-in follows, and the one it publishes.
inline constexpr const char* kSessionPath = "/qel-login/v1/session";
inline constexpr const char* kLastWelcomePath = "/greeting/v1/last-welcome";
// The service and method a welcome asks for its phrase.
inline constexpr const char* kPhrasebookService = "greeting.phrasebook";
inline constexpr const char* kPhraseMethod = "phrase";
// The longest name the plug-in greets, in bytes.
inline constexpr std::size_t kMaxNameBytes = 64;

// What an operation gives its route: a greeting, or a failure whose code is
// the HTTP status of the answer.
using GreetingOutcome = Vexa::MaybeType<Vexa::Failure, Api::Greeting>;

// [docs:class]
class GreetingPlugin : public Vexa::AppModule {
 public:
  // Registers the API types, then the routes.
  void RegisterApi() override;
  // Starts watching the login session; always true.
  bool Start() override;

  // The operations behind the routes.
  GreetingOutcome Hello(const std::string& name);
  GreetingOutcome Welcome(const Api::WelcomeRequest& request);

 private:
  // Watches the login session: its current value at once, then its changes.
  void WatchSession();
  void OnLoginSession(Vexa::PluginResourceEventType type, const Api::LoginSession& session);
  // The signed-in user, or "" when nobody is; read under the lock.
  std::string SignedInUser() const;

  mutable std::mutex stateMutex_;
  std::string signedInUser_;
};
// [docs:end]

}  // namespace Greeting
