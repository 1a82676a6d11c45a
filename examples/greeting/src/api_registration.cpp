/*
 * Registers five API types with the given registry, each named by the prefix followed by its own
 * name and tagged with the caller's tags. Each field is given the JSON key that conversion reads
 * and is marked kFieldRequired, so a value missing any key fails to convert.
 */
#include "api_registration.h"

#include "api_types.h"
#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"

namespace Greeting {

// [docs:types]
void RegisterApiTypes(Vexa::TypeRegistry& registry, const std::string& prefix, const std::vector<std::string>& tags) {
  using Vexa::kFieldRequired;
  // The prefix is prepended verbatim: a prefix of "X" registers this type as "XLoginSession".
  registry.BeginType<Api::LoginSession>(prefix + "LoginSession")
      .AddTags(tags)
      .AddField("state", &Api::LoginSession::state, {}, kFieldRequired)
      .AddField("username", &Api::LoginSession::username, {}, kFieldRequired);

  registry.BeginType<Api::WelcomeRequest>(prefix + "WelcomeRequest")
      .AddTags(tags)
      .AddField("name", &Api::WelcomeRequest::name, {}, kFieldRequired)
      .AddField("language", &Api::WelcomeRequest::language, {}, kFieldRequired);

  registry.BeginType<Api::Greeting>(prefix + "Greeting")
      .AddTags(tags)
      .AddField("text", &Api::Greeting::text, {}, kFieldRequired)
      .AddField("from", &Api::Greeting::from, {}, kFieldRequired);

  registry.BeginType<Api::PhraseRequest>(prefix + "PhraseRequest")
      .AddTags(tags)
      .AddField("language", &Api::PhraseRequest::language, {}, kFieldRequired);

  registry.BeginType<Api::PhraseReply>(prefix + "PhraseReply")
      .AddTags(tags)
      .AddField("phrase", &Api::PhraseReply::phrase, {}, kFieldRequired);
}
// [docs:end]

}  // namespace Greeting
