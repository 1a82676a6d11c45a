/*
 * Registers the test plug-in's four types and its routes with the type registry, and subscribes a
 * settings watcher once the module starts. Some routes answer at once, one blocks on the service
 * proxy through Await, and others hand the work to callbacks that run later: a proxy completion or
 * a timer. Those callbacks and the watcher append to settings_, timersRun_ and proxyCallbacks_,
 * which are guarded by mutex_. The accessors copy the lists under the same lock, so tests can read
 * them while host threads are still appending. TestModuleEntry creates the module and runs the
 * handshake with it under kTestShortName.
 */
#include "tests/plugin/test_module.h"

#include <utility>

#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/awaiting.h"
#include "vexa/plugin/plugin_entry.h"
#include "vexa/plugin/resource_events.h"
#include "vexa/plugin/service_proxy.h"
#include "vexa/rest/route_registration.h"

namespace Vexa::RuntimeTest {
namespace {

// Wraps a plain value in a successful typed result, so every route lambda returns the same result
// type without spelling it out.
template <class T>
RemotingTypedResult<T> Ok(T value) {
  return RemotingTypedResult<T>(std::move(value));
}

}  // namespace

void TestModule::RegisterApi() {
  TypeRegistry& registry = typeRegistry();
  const std::string& prefix = typeNamePrefix();
  // Each type is registered as the prefix plus its struct name, with its fields listed by wire
  // name and member pointer, in declaration order.
  registry.BeginType<EchoMessage>(prefix + "EchoMessage")
      .AddTags(categoryPath())
      .AddField("text", &EchoMessage::text)
      .AddField("count", &EchoMessage::count);
  registry.BeginType<ProxyRequest>(prefix + "ProxyRequest")
      .AddTags(categoryPath())
      .AddField("id", &ProxyRequest::id)
      .AddField("note", &ProxyRequest::note);
  registry.BeginType<ProxyAnswer>(prefix + "ProxyAnswer")
      .AddTags(categoryPath())
      .AddField("id", &ProxyAnswer::id)
      .AddField("echo", &ProxyAnswer::echo);
  registry.BeginType<Settings>(prefix + "Settings")
      .AddTags(categoryPath())
      .AddField("name", &Settings::name)
      .AddField("level", &Settings::level);

  // A path parameter.
  RegisterRoute(
      registry, HttpMethod::Get, "/test/v1/items/{id}", [](std::string id) { return Ok("item " + id); }, categoryPath())
      .Argument("id", {}, ArgumentLocation::Path);

  // Query values, which reach a templated route along with its last segment.
  RegisterRoute(
      registry, HttpMethod::Get, "/test/v1/search/{scope}",
      [](std::string, std::string term, std::int32_t limit) { return Ok(term + "/" + std::to_string(limit)); },
      categoryPath())
      .Argument("scope")
      .Argument("term", {}, ArgumentLocation::Query)
      .Argument("limit", {}, ArgumentLocation::Query);

  // A header.
  RegisterRoute(
      registry, HttpMethod::Get, "/test/v1/whoami", [](std::string user) { return Ok("you are " + user); },
      categoryPath())
      .Argument("x-user", {}, ArgumentLocation::Header);

  // A body.
  RegisterRoute(
      registry, HttpMethod::Post, "/test/v1/echo",
      [](EchoMessage message) {
        // The count is raised before the message goes back, so a test can tell the handler's
        // answer from an untouched echo of the body.
        message.count += 1;
        return Ok(std::move(message));
      },
      categoryPath())
      .BodyArgument("message");

  // Direct arguments from the host, by name or position.
  RegisterRoute(
      registry, HttpMethod::Post, "/test/v1/direct",
      [](std::string a, std::int32_t b) { return Ok(a + ":" + std::to_string(b)); }, categoryPath())
      .Argument("a")
      .Argument("b");

  // A request that waits for the service proxy's answer.
  RegisterRoute(
      registry, HttpMethod::Post, "/test/v1/proxy",
      [this](ProxyRequest request) {
        MaybeType<Failure, ProxyAnswer> answer =
            Await(ServiceProxyRequest<ProxyAnswer>(kProxyService, kProxyMethod, request));
        // Any failed wait becomes status 502 carrying the failure's message; when the plug-in
        // stops with the request still waiting, that message is "Finalizing".
        if (answer.HasFailure())
          return RemotingTypedResult<ProxyAnswer>::Fail({}, std::string(answer.GetFailure().Message()), 502);
        return Ok(std::move(answer).Value());
      },
      categoryPath())
      .BodyArgument("request");

  // The same request with a completion instead of a wait: the route returns
  // at once, and the answer (or a failed start) arrives later.
  RegisterRoute(
      registry, HttpMethod::Post, "/test/v1/proxy-later",
      [this](ProxyRequest request) {
        // The payload is built field by field as a BindingProperty with the same names as
        // ProxyRequest, where the /proxy route passes the struct itself.
        BindingProperty payload;
        payload.GetField("id").SetSigned(request.id);
        payload.GetField("note").SetString(request.note);
        CallServiceProxy<ProxyAnswer>(
            kProxyService, kProxyMethod, payload, [this](MaybeType<Failure, ProxyAnswer> answer) {
              // The completion can run on a host thread after the route has already returned, so
              // the shared list is locked.
              std::lock_guard lock(mutex_);
              proxyCallbacks_.push_back(answer.HasFailure() ? std::string(answer.GetFailure().Message())
                                                            : answer.Value().echo);
            });
        // The route answers "started" before any proxy answer exists; the outcome shows up only in
        // ProxyCallbacks.
        return Ok(std::string("started"));
      },
      categoryPath())
      .BodyArgument("request");

  // A timer, which announces a resource when it runs.
  RegisterRoute(
      registry, HttpMethod::Post, "/test/v1/later",
      [this](std::string name, std::int64_t delayMilliseconds) {
        ScheduleCallback(
            name,
            [this, name] {
              {
                std::lock_guard lock(mutex_);
                timersRun_.push_back(name);
              }
              // The inner braces release mutex_ before PublishResource, so the lock is held only
              // around the push and never during the call into the host.
              PublishResource("/test/v1/timers", EchoMessage{name, 1});
            },
            SteadyNowNanoseconds() + delayMilliseconds * 1000000);
        return Ok(std::string("scheduled"));
      },
      categoryPath())
      .Argument("name")
      .Argument("delayMilliseconds");

  // A method of the host's own, with the options the host reads beside it.
  RouteBuilder purge = RegisterRoute(
      registry, HttpMethod::Other, "/test/v1/cache", [] { return Ok(std::string("purged")); }, categoryPath());
  // The method text, flags and text lists are written straight into the route's binding after
  // registration, since RegisterRoute takes none of them.
  purge.Binding()->methodText = "PURGE";
  purge.Binding()->flags = 5;
  purge.Binding()->textLists = {{"a", "b"}, {"c"}};
}

bool TestModule::Start() {
  WatchResource<Settings>(kSettingsPath,
                          [this](const std::string& uri, PluginResourceEventType type, const Settings& value) {
                            std::lock_guard lock(mutex_);
                            // Each delivery is recorded with its URI and event type, so tests can
                            // tell a create from a later change.
                            settings_.push_back({uri, type, value});
                          });
  return true;
}

std::vector<SettingsSeen> TestModule::SettingsDeliveries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, never a reference into the list that callbacks keep
  // growing.
  return settings_;
}

std::vector<std::string> TestModule::TimersRun() const {
  std::lock_guard lock(mutex_);
  return timersRun_;
}

std::vector<std::string> TestModule::ProxyCallbacks() const {
  std::lock_guard lock(mutex_);
  return proxyCallbacks_;
}

void VEXA_CDECL TestModuleEntry(PluginHandshake* record) {
  // A null record is ignored and no module is created.
  if (record == nullptr) return;
  RunHandshake(*CreateModule<TestModule>(), *record, kTestShortName);
}

}  // namespace Vexa::RuntimeTest
