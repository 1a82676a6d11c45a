/*
 * Registers a test plug-in's four record types and three REST routes with the framework's type
 * registry. On start, it watches a session resource and answers each change with a log line and a
 * published note. The exported entry hands NotesPlugin to LoadModule under the name "kit-notes".
 * The lookup route suspends on a service-proxy request and turns a failure into a 502. The
 * reminder route schedules a callback that publishes a note once its deadline passes.
 */
#include "tests/host/notes_plugin.h"

#include <utility>

#include "vexa/binding/types/type_registry.h"
#include "vexa/log/log.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/plugin_entry.h"
#include "vexa/plugin/resource_events.h"
#include "vexa/plugin/service_proxy.h"
#include "vexa/rest/route_registration.h"

namespace Vexa::KitTest {
namespace {

// Wraps a value as a successful typed result, so each route lambda returns the same type on every
// path.
template <class T>
RemotingTypedResult<T> Ok(T value) {
  return RemotingTypedResult<T>(std::move(value));
}

}  // namespace

void NotesPlugin::RegisterApi() {
  TypeRegistry& registry = typeRegistry();
  const std::string& prefix = typeNamePrefix();
  // Each type is named with the plug-in's prefix, so "Session" becomes prefix + "Session"; the
  // field names given here are the JSON keys requests and events carry, such as "username".
  registry.BeginType<Session>(prefix + "Session").AddTags(categoryPath()).AddField("username", &Session::username);
  registry.BeginType<LookupRequest>(prefix + "LookupRequest")
      .AddTags(categoryPath())
      .AddField("name", &LookupRequest::name);
  registry.BeginType<LookupAnswer>(prefix + "LookupAnswer").AddTags(categoryPath()).AddField("id", &LookupAnswer::id);
  registry.BeginType<Note>(prefix + "Note").AddTags(categoryPath()).AddField("text", &Note::text);

  // "{name}" in the path fills the lambda's one parameter because Argument marks "name" as a path
  // argument.
  RegisterRoute(
      registry, HttpMethod::Get, "/notes/v1/greetings/{name}", [](std::string name) { return Ok("hello " + name); },
      categoryPath())
      .Argument("name", {}, ArgumentLocation::Path);

  RegisterRoute(
      registry, HttpMethod::Post, "/notes/v1/lookups",
      [this](LookupRequest request) {
        // Await suspends the route until the "notes.directory" service answers "lookup", however
        // and from whichever thread the host delivers that answer.
        MaybeType<Failure, LookupAnswer> answer =
            Await(ServiceProxyRequest<LookupAnswer>("notes.directory", "lookup", request));
        // A proxy failure answers 502 with the proxy's own message rather than the lookup's
        // result.
        if (answer.HasFailure())
          return RemotingTypedResult<LookupAnswer>::Fail({}, std::string(answer.GetFailure().Message()), 502);
        return Ok(std::move(answer).Value());
      },
      categoryPath())
      .BodyArgument("request");

  RegisterRoute(
      registry, HttpMethod::Post, "/notes/v1/reminders",
      [this](std::string text, std::int64_t seconds) {
        // The deadline is absolute steady-clock nanoseconds: 60 seconds gives now + 60000000000;
        // text is captured by value because the callback runs after the route has returned.
        ScheduleCallback(
            "reminder", [this, text] { PublishResource("/notes/v1/reminder", Note{text}); },
            SteadyNowNanoseconds() + seconds * 1000000000);
        return Ok(std::string("scheduled"));
      },
      categoryPath())
      .Argument("text")
      .Argument("seconds");
}

bool NotesPlugin::Start() {
  // The watcher ignores the event type and publishes "hello <username>" on every session event it
  // receives.
  WatchResource<Session>("/qel-login/v1/session",
                         [this](const std::string&, PluginResourceEventType, const Session& session) {
                           Log(kLogOkay, kCategoryGen, "session of %s", session.username.c_str());
                           PublishResource("/notes/v1/greeting", Note{"hello " + session.username});
                         });
  return true;
}

}  // namespace Vexa::KitTest

extern "C" void VEXA_CDECL load_kit_notes(Vexa::PluginHandshake* record) {
  Vexa::LoadModule<Vexa::KitTest::NotesPlugin>(record, "kit-notes");
}
