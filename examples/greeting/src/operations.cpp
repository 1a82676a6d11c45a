// The two operations behind the routes: the checks, the service call, what
// is published and logged.
#include <optional>
#include <string>

#include "greeting_plugin.h"
#include "vexa/log/log.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/service_proxy.h"

namespace Greeting {
namespace {

// [docs:name-check]
// Why a name cannot be greeted, as the failure its route answers; none when it can.
std::optional<Vexa::Failure> NameProblem(const std::string& name) {
  if (name.empty()) return Vexa::Failure("A name is needed", 400);
  if (name.size() > kMaxNameBytes) return Vexa::Failure("A name has at most 64 bytes", 400);
  return std::nullopt;
}
// [docs:end]

}  // namespace

// [docs:hello]
GreetingOutcome GreetingPlugin::Hello(const std::string& name) {
  if (auto problem = NameProblem(name)) return *problem;
  return Api::Greeting{"Hello, " + name + "!", SignedInUser()};
}
// [docs:end]

GreetingOutcome GreetingPlugin::Welcome(const Api::WelcomeRequest& request) {
  if (auto problem = NameProblem(request.name)) return *problem;
  const std::string from = SignedInUser();
  if (from.empty()) return Vexa::Failure("Nobody is signed in", 401);

  // [docs:service-call]
  // The route's thread goes back to the host until the phrasebook answers.
  auto reply = Await(
      ServiceProxyRequest<Api::PhraseReply>(kPhrasebookService, kPhraseMethod, Api::PhraseRequest{request.language}));
  if (reply.HasFailure()) {
    // The service's own words go to the log, not to the caller.
    const std::string reason(reply.GetFailure().Message());
    Vexa::Log(Vexa::kLogWarn, Vexa::kCategoryNet, "greeting: the phrasebook failed: %s", reason.c_str());
    return Vexa::Failure("The phrasebook is not available", 502);
  }
  if (reply.Value().phrase.empty()) return Vexa::Failure("No phrase for that language", 404);
  // [docs:end]

  Api::Greeting greeting{reply.Value().phrase + ", " + request.name + "!", from};
  // [docs:publish]
  PublishResource(kLastWelcomePath, greeting);
  // [docs:end]
  // [docs:log]
  Vexa::Log(Vexa::kLogOkay, Vexa::kCategoryGen, "greeting: %s welcomed %s in %s", from.c_str(),
            request.name.c_str(), request.language.c_str());
  // [docs:end]
  return greeting;
}

}  // namespace Greeting
