// What the development host answers, apart from the transport: the plug-in's
// functions at their methods and paths, the resources of the host profile, the
// simulated service's state, the page and the OpenAPI document.
//
// Routes of the host itself (all JSON):
//
//   GET|PUT|DELETE each resource of the profile (/qel-login/v1/session, ...)
//       GET answers the value (404 when absent); PUT replaces it with the JSON
//       body and answers it; DELETE removes it (204). Each change reaches the
//       plug-in as a resource event, under the profile's event name for it,
//       before the answer goes out.
//   GET /_devhost/service   {"token":"123456","tokenSecondsLeft":299,"verified":false,"requests":3}
//   GET /_devhost/bare      {"ok":true}, without the plug-in (for measuring the server)
//   GET /_devhost/resources {"/qel-login/v1/session":null,"/vexaclient/region-locale":{...},...}: every
//       resource at once, null when absent, so that a page reads them without a 404
//   GET /_devhost/memory    {"bytesInUse":N,"peakBytes":N,"allocations":N,"frees":N}: the plug-in's
//       allocation counters as the host reads them, so that a long run shows whether it leaks
//   GET /_devhost/profile   the host profile in use (ProfileJson), from which the page builds its
//       resource controls
//   GET /openapi.json, GET / and the page's files
//
// Anything else goes to the plug-in's function whose method and path match;
// a path that no function has answers 404, a method it does not take 405.
// Errors are {"message":"...","status":N}.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/devhost/profile.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/plugin_host.h"

namespace Vexa::Devhost {

class EventHub;
class SimulatedService;

inline constexpr const char* kSessionPath = "/qel-login/v1/session";
inline constexpr const char* kRegionLocalePath = "/vexaclient/region-locale";
inline constexpr const char* kConfigPath = "/qel-platform-config/v1/namespaces/AccountVerification";
inline constexpr const char* kBarePath = "/_devhost/bare";
inline constexpr const char* kServicePath = "/_devhost/service";
inline constexpr const char* kResourcesPath = "/_devhost/resources";
inline constexpr const char* kMemoryPath = "/_devhost/memory";
inline constexpr const char* kProfilePath = "/_devhost/profile";

struct HttpExchange {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> contentType;
  std::optional<std::string> body;
};

struct HttpReply {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// An error answer: {"message":...,"status":...} and a line feed, as every
// JSON answer ends.
HttpReply ErrorReply(unsigned status, const std::string& message);

class Router {
 public:
  // Nothing is read from the plug-in yet: ReadApi does that once it runs.
  Router(Host::PluginHost& host, EventHub& hub, SimulatedService& service);

  // Serves the profile's resources, those that exist at start with their
  // values (not announced), and the profile itself. Once, before Start.
  void UseProfile(const Profile& profile);
  // Stores a resource's starting value without announcing it (before Start).
  void SetStartingResource(const std::string& path, Host::FlatValue value);
  // A resource's current value.
  std::optional<Host::FlatValue> Resource(const std::string& path) const;
  // Every resource as one JSON object, in the order of the routes above.
  std::string ResourcesText() const;

  // Answers one request; safe from any thread, several at once.
  HttpReply Handle(const HttpExchange& request);

  // Reads the plug-in's binding table, which lasts as long as the plug-in:
  // the routes of its functions and the OpenAPI document. After the start and
  // before the first request, and again after each reload; requests already
  // routed keep the routes they found.
  void ReadApi();

  // From here on the plug-in is not called: its routes answer 503.
  void StopCalls();

  // Around a reload: from SuspendCalls on, the plug-in's routes and its
  // memory counters answer 503 "The plug-in is not loaded: <reason>", and
  // resource changes are stored without reaching it; WaitForCalls returns
  // once no call into the plug-in runs any more (stop the plug-in first, so
  // that calls waiting in it end); ResumeCalls serves them again. A failed
  // load stays suspended, with its reason, until the next good one.
  void SuspendCalls(const std::string& reason);
  void WaitForCalls();
  void ResumeCalls();

 private:
  struct Route {
    std::string function;
    std::int32_t method = 0;
    std::string methodText;
    std::vector<std::string> segments;
  };

  // What ReadApi read, replaced whole at each reload.
  struct Api {
    std::vector<Route> routes;
    std::string openApi;
  };

  HttpReply HandleResource(const ProfileResource& resource, const HttpExchange& request);
  HttpReply HandleFunction(const std::string& path, const HttpExchange& request);
  std::shared_ptr<const Api> CurrentApi() const;
  // A call into the plug-in may begin: true, counted until LeavePlugin; else
  // false with the answer to give in *refusal (when not null). Reading the
  // counters and announcing resources go on while the host stops (whileStopping);
  // routes do not.
  bool EnterPlugin(HttpReply* refusal, bool whileStopping = false);
  void LeavePlugin();

  const ProfileResource* FindServed(const std::string& path) const;

  Host::PluginHost& host_;
  EventHub& hub_;
  SimulatedService& service_;
  mutable std::mutex apiMutex_;
  std::shared_ptr<const Api> api_ = std::make_shared<Api>();
  // The profile's resources, in its order; fixed before the first request.
  std::vector<ProfileResource> served_;
  std::string profile_ = "{}";

  // Changes are stored and announced one at a time, in the order received;
  // the values have their own lock, so reading one never waits for the
  // plug-in to take in a change.
  std::mutex changeMutex_;
  mutable std::mutex valueMutex_;
  std::map<std::string, Host::FlatValue> resources_;

  std::mutex callMutex_;
  std::condition_variable callsEnded_;
  bool stopping_ = false;
  std::optional<std::string> suspended_;  // why the plug-in is not loaded
  std::size_t callsRunning_ = 0;
};

}  // namespace Vexa::Devhost
