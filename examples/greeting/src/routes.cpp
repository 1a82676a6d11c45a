/*
 * Registers the plug-in's two REST routes in its type registry, tagged with its category path.
 * Each lambda calls one GreetingPlugin operation and passes the outcome through Answer, which
 * turns a greeting into a successful result and a failure into a failed one.
 */
#include "routes.h"

#include <utility>

#include "greeting_plugin.h"
#include "vexa/rest/route_registration.h"

namespace Greeting {
namespace {

using Vexa::HttpMethod;
using Vexa::RemotingTypedResult;

// [docs:failures]
RemotingTypedResult<Api::Greeting> Answer(GreetingOutcome outcome) {
  if (outcome.HasValue()) return RemotingTypedResult<Api::Greeting>(std::move(outcome).Value());
  const Vexa::Failure& failure = outcome.GetFailure();
  // The failure's code becomes the answer's HTTP status; for example, a name too long answers 400
  // with its message.
  return RemotingTypedResult<Api::Greeting>::Fail({}, std::string(failure.Message()), failure.Code());
}
// [docs:end]

}  // namespace

// [docs:routes]
void RegisterRoutes(GreetingPlugin& plugin) {
  Vexa::TypeRegistry& registry = plugin.typeRegistry();
  const std::vector<std::string>& tags = plugin.categoryPath();
  // Both lambdas capture this raw pointer, so the plug-in must outlive its registered routes.
  GreetingPlugin* self = &plugin;

  Vexa::RegisterRoute(
      registry, HttpMethod::Get, "/greeting/v1/hello/{name}",
      [self](std::string name) { return Answer(self->Hello(name)); }, tags)
      .Argument("name", "who to greet", Vexa::ArgumentLocation::Path);

  Vexa::RegisterRoute(
      registry, HttpMethod::Post, "/greeting/v1/welcome",
      [self](Api::WelcomeRequest request) { return Answer(self->Welcome(request)); }, tags)
      .BodyArgument("WelcomeRequest", "who to welcome, and in which language");
}
// [docs:end]

}  // namespace Greeting
