/*
 * Answers each request in a fixed order: paths of the profile's resources first, then the host's
 * own GET routes, then the plug-in's functions, matched by method and path segments read from its
 * binding table. The routes live in an Api snapshot that ReadApi swaps whole under apiMutex_, so a
 * request keeps the shared_ptr it took even when a reload replaces it. Resource values sit in
 * resources_ under valueMutex_, while changeMutex_ keeps each PUT or DELETE together with its
 * publishing and announcing. Every call into the plug-in is bracketed by EnterPlugin and
 * LeavePlugin, which count running calls under callMutex_ so that WaitForCalls can hold a reload
 * back, and which refuse with 503 while suspended or stopping.
 */
#include "tools/devhost/router.h"

#include <string_view>

#include "vexa/abi/http_method.h"
#include "vexa/host/resources.h"
#include "tools/devhost/event_hub.h"
#include "tools/devhost/json_value.h"
#include "tools/devhost/simulated_service.h"

#if __has_include("tools/devhost/openapi.h")
#include "tools/devhost/openapi.h"
#define VEXA_DEVHOST_OPENAPI 1
#endif
#if __has_include("tools/devhost/page.h")
#include "tools/devhost/page.h"
// Likewise the page's files are served only when this header is present.
#define VEXA_DEVHOST_PAGE 1
#endif

namespace Vexa::Devhost {

using Host::FlatValue;

namespace {

// Method codes of the binding table.
constexpr std::pair<std::string_view, HttpMethod> kMethods[] = {
    {"DELETE", HttpMethod::Delete},   {"GET", HttpMethod::Get},     {"HEAD", HttpMethod::Head},
    {"OPTIONS", HttpMethod::Options}, {"PATCH", HttpMethod::Patch}, {"POST", HttpMethod::Post},
    {"PUT", HttpMethod::Put},
};
// The code shared by every method missing from kMethods; routes with it must also compare
// methodText to tell such methods apart.
constexpr std::int32_t kOtherMethod = MethodCode(HttpMethod::Other);

// Exact, case-sensitive comparison: "get" is not GET and gets kOtherMethod.
std::int32_t MethodCode(std::string_view method) {
  for (const auto& [text, code] : kMethods)
    if (method == text) return MethodCode(code);
  return kOtherMethod;
}

// Cuts at every '/', keeping empty pieces: "/a/b" gives {"", "a", "b"} and "/a/" gives {"", "a",
// ""}. The loop runs while start <= size so that the piece after a trailing slash is kept; Matches
// walks a path with the same cuts.
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// A template segment in braces matches any one non-empty segment. The path
// is walked in place (its segments as Segments cuts them): every request
// tries every route, and copying its segments cost more than comparing them.
bool Matches(const std::vector<std::string>& pattern, std::string_view path) {
  std::size_t start = 0;
  for (const std::string& want : pattern) {
    // The path has fewer segments than the pattern: "/a" against {"", "a", "b"} has start 3 > 2
    // once "a" is matched.
    if (start > path.size()) return false;
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    const bool placeholder = want.size() >= 2 && want.front() == '{' && want.back() == '}';
    // A placeholder still needs a non-empty segment, so "/users/" does not match "/users/{id}".
    if (placeholder ? segment.empty() : want != segment) return false;
    start = end + 1;
  }
  // Every segment of the path is matched, the last one included.
  return start == path.size() + 1;
}

// A JSON answer ends with a line feed, so that a console's prompt does not
// run onto it.
HttpReply JsonReply(unsigned status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  // Appended only when missing, so a body already ending in a line feed does not get two.
  if (reply.body.empty() || reply.body.back() != '\n') reply.body += '\n';
  return reply;
}

std::string ServiceStateText(const ServiceState& state) {
  return "{\"token\":" + JsonString(state.token) + ",\"tokenSecondsLeft\":" + std::to_string(state.tokenSecondsLeft) +
         ",\"verified\":" + (state.verified ? "true" : "false") + ",\"requests\":" + std::to_string(state.requests) +
         "}";
}

// The counters grow from the library's load; what is still held is the
// difference, as a leak shows it.
std::string MemoryStatsText(const MemoryStats& stats) {
  return "{\"bytesInUse\":" + std::to_string(stats.bytesAllocated - stats.bytesFreed) +
         ",\"peakBytes\":" + std::to_string(stats.peakBytes) + ",\"allocations\":" + std::to_string(stats.allocations) +
         ",\"frees\":" + std::to_string(stats.frees) + "}";
}

// An absent body and an empty one are treated alike.
bool IsBodyless(const HttpExchange& request) { return !request.body || request.body->empty(); }

}  // namespace

HttpReply ErrorReply(unsigned status, const std::string& message) {
  return JsonReply(status, "{\"message\":" + JsonString(message) + ",\"status\":" + std::to_string(status) + "}");
}

Router::Router(Host::PluginHost& host, EventHub& hub, SimulatedService& service)
    : host_(host), hub_(hub), service_(service) {}

void Router::ReadApi() {
  // Built without holding the lock; only the swap of the pointer is guarded, and the old Api lives
  // on while any request still holds it.
  auto api = std::make_shared<Api>();
  for (const Host::FunctionEntryView& function : host_.bindingTable().functions) {
    Route route;
    route.function = function.name;
    route.method = static_cast<std::int32_t>(function.method);
    route.methodText = function.methodText.value_or("");
    route.segments = Segments(function.pathTemplate);
    api->routes.push_back(std::move(route));
  }
#ifdef VEXA_DEVHOST_OPENAPI
  std::vector<DocumentedResource> documented;
  // Only the resources UseProfile stored by now are documented, so UseProfile must come before
  // ReadApi for them to appear.
  for (const ProfileResource& resource : served_)
    documented.push_back({resource.path, resource.description, resource.type, resource.value});
  api->openApi = OpenApiDocument(host_, documented);
#endif
  std::lock_guard lock(apiMutex_);
  api_ = std::move(api);
}

std::shared_ptr<const Router::Api> Router::CurrentApi() const {
  std::lock_guard lock(apiMutex_);
  return api_;
}

void Router::UseProfile(const Profile& profile) {
  // A resource marked exists but without a value is served, yet starts absent.
  served_ = profile.resources;
  profile_ = ProfileJson(profile);
  for (const ProfileResource& resource : served_)
    if (resource.exists && resource.value) SetStartingResource(resource.path, *resource.value);
}

const ProfileResource* Router::FindServed(const std::string& path) const {
  // Exact comparison with the path, the query already removed by Handle.
  for (const ProfileResource& resource : served_)
    if (resource.path == path) return &resource;
  return nullptr;
}

void Router::SetStartingResource(const std::string& path, FlatValue value) {
  // The plug-in host gets the value too, but nothing is announced.
  host_.SetResource(path, value);
  std::lock_guard lock(valueMutex_);
  resources_[path] = std::move(value);
}

std::string Router::ResourcesText() const {
  std::string text = "{";
  for (const ProfileResource& resource : served_) {
    // A comma before each entry but the first: the text is longer than "{" once one is written.
    if (text.size() > 1) text += ',';
    const std::optional<FlatValue> value = Resource(resource.path);
    text += JsonString(resource.path) + ':' + (value ? ToJsonText(*value) : std::string("null"));
  }
  return text + '}';
}

std::optional<FlatValue> Router::Resource(const std::string& path) const {
  std::lock_guard lock(valueMutex_);
  auto found = resources_.find(path);
  if (found == resources_.end()) return std::nullopt;
  // A copy, so the caller reads it without the lock.
  return found->second;
}

void Router::StopCalls() {
  std::lock_guard lock(callMutex_);
  stopping_ = true;
}

void Router::SuspendCalls(const std::string& reason) {
  std::lock_guard lock(callMutex_);
  suspended_ = reason;
}

void Router::WaitForCalls() {
  std::unique_lock lock(callMutex_);
  // The predicate guards against spurious wakeups; LeavePlugin notifies once the count reaches
  // zero.
  callsEnded_.wait(lock, [this] { return callsRunning_ == 0; });
}

void Router::ResumeCalls() {
  std::lock_guard lock(callMutex_);
  suspended_.reset();
}

bool Router::EnterPlugin(HttpReply* refusal, bool whileStopping) {
  std::lock_guard lock(callMutex_);
  // Suspension refuses every call, even those passing whileStopping; stopping refuses only the
  // others. When both hold, the suspension's reason is the answer.
  if ((stopping_ && !whileStopping) || suspended_) {
    if (refusal != nullptr)
      *refusal = ErrorReply(503, suspended_ ? "The plug-in is not loaded: " + *suspended_ : "The plug-in is stopping");
    return false;
  }
  ++callsRunning_;
  return true;
}

void Router::LeavePlugin() {
  std::lock_guard lock(callMutex_);
  if (--callsRunning_ == 0) callsEnded_.notify_all();
}

HttpReply Router::Handle(const HttpExchange& request) {
  const std::string_view target = request.target;
  // The query is dropped for matching only; HandleFunction still hands the plug-in the whole
  // target.
  const std::string path(target.substr(0, target.find('?')));

  // Checked before any host route and for every method, so a profile resource at a /_devhost path
  // would take its place.
  if (const ProfileResource* resource = FindServed(path)) return HandleResource(*resource, request);

  if (request.method == "GET" || request.method == "HEAD") {
    if (path == kBarePath) return JsonReply(200, "{\"ok\":true}");
    if (path == kServicePath) return JsonReply(200, ServiceStateText(service_.State()));
    if (path == kResourcesPath) return JsonReply(200, ResourcesText());
    if (path == kMemoryPath) {
      // The counters are read through the library: not while it is swapped.
      HttpReply refusal;
      // whileStopping is true, so the counters are still read while the host stops, but answer 503
      // during a reload.
      if (!EnterPlugin(&refusal, true)) return refusal;
      const MemoryStats stats = host_.ReadMemoryStats();
      LeavePlugin();
      return JsonReply(200, MemoryStatsText(stats));
    }
    if (path == kProfilePath) return JsonReply(200, profile_);
#ifdef VEXA_DEVHOST_OPENAPI
    if (path == "/openapi.json") {
      const std::shared_ptr<const Api> api = CurrentApi();
      // An empty document falls through to the page's files and then to the plug-in's functions.
      if (!api->openApi.empty()) return JsonReply(200, api->openApi);
    }
#endif
#ifdef VEXA_DEVHOST_PAGE
    // "/" is served as the page's index.html.
    if (const PageFile* file = FindPageFile(path == "/" ? std::string_view("/index.html") : std::string_view(path))) {
      HttpReply reply;
      reply.contentType = std::string(file->contentType);
      reply.body = std::string(file->body);
      return reply;
    }
#endif
  }
  // Also reached by methods other than GET and HEAD on the host's own paths.
  return HandleFunction(path, request);
}

HttpReply Router::HandleResource(const ProfileResource& resource, const HttpExchange& request) {
  const std::string& path = resource.path;
  // The client announces a resource under the name derived from its path;
  // a profile may name another, which the plug-in then subscribes to.
  // A plug-in not loaded (a reload) reads the value when it starts.
  const auto announce = [&](Host::ResourceChange kind, const FlatValue& value) {
    // While suspended the announcement is silently skipped; the value is already stored and the
    // plug-in reads it when it starts.
    if (!EnterPlugin(nullptr, true)) return;
    // The derived name goes through AnnounceResource; a profile's other name is delivered as an
    // ordinary event carrying the resource's payload.
    if (resource.event == Host::ResourceEventName(path)) {
      host_.AnnounceResource(path, kind, value);
    } else {
      host_.DeliverEvent(resource.event, Host::ResourceEventPayload(path, kind, value));
    }
    LeavePlugin();
  };
  if (request.method == "GET" || request.method == "HEAD") {
    std::optional<FlatValue> value = Resource(path);
    if (!value) return ErrorReply(404, "No value at " + path);
    return JsonReply(200, ToJsonText(*value));
  }
  if (request.method == "PUT") {
    std::string problem;
    // Parsed only when a body is present; problem then holds the parser's message for the 400.
    std::optional<FlatValue> value = IsBodyless(request) ? std::nullopt : ParseJson(*request.body, &problem);
    if (!value) return ErrorReply(400, IsBodyless(request) ? "A JSON body is needed" : problem);
    if (value->kind() != FlatValue::Kind::Map) return ErrorReply(400, "A resource is a JSON object");
    // Held across storing, SetResource, publishing and announcing, so two changes reach the hub
    // and the plug-in in the order they were stored. valueMutex_ is released first, so GETs do not
    // wait for the plug-in.
    std::lock_guard change(changeMutex_);
    bool existed = false;
    {
      std::lock_guard lock(valueMutex_);
      // Decides the kind: a first PUT on an absent resource is a Create, any later one an Update.
      existed = resources_.count(path) != 0;
      resources_[path] = *value;
    }
    const Host::ResourceChange kind = existed ? Host::ResourceChange::kUpdate : Host::ResourceChange::kCreate;
    host_.SetResource(path, *value);
    hub_.Publish({resource.event, path, kind == Host::ResourceChange::kCreate ? "Create" : "Update", *value, "host"});
    announce(kind, *value);
    return JsonReply(200, ToJsonText(*value));
  }
  if (request.method == "DELETE") {
    std::lock_guard change(changeMutex_);
    {
      std::lock_guard lock(valueMutex_);
      // Returning here releases both locks; deleting an absent resource is a 404 and announces
      // nothing.
      if (resources_.erase(path) == 0) return ErrorReply(404, "No value at " + path);
    }
    host_.EraseResource(path);
    hub_.Publish({resource.event, path, "Delete", FlatValue(), "host"});
    announce(Host::ResourceChange::kDelete, FlatValue());
    HttpReply reply;
    reply.status = 204;
    return reply;
  }
  HttpReply refused = ErrorReply(405, "Method not allowed: " + request.method + " " + path);
  refused.headers.emplace_back("Allow", "GET, PUT, DELETE");
  return refused;
}

HttpReply Router::HandleFunction(const std::string& path, const HttpExchange& request) {
  const std::int32_t method = MethodCode(request.method);
  const std::shared_ptr<const Api> api = CurrentApi();
  const Route* chosen = nullptr;
  std::string allowed;
  // The first route in binding-table order that matches path and method wins, so the table's order
  // decides between overlapping templates.
  for (const Route& route : api->routes) {
    if (!Matches(route.segments, path)) continue;
    // A route with HttpMethod::None takes any method; one with kOtherMethod takes only the exact
    // text, such as "PROPFIND".
    const bool methodMatches =
        route.method == MethodCode(HttpMethod::None) ||
        (route.method == method && (method != kOtherMethod || route.methodText == request.method));
    if (methodMatches) {
      chosen = &route;
      break;
    }
    // Routes whose path matches but whose method does not supply the names for the Allow header,
    // each name once.
    std::string_view text = route.method == kOtherMethod ? std::string_view(route.methodText) : std::string_view();
    for (const auto& [name, code] : kMethods)
      if (MethodCode(code) == route.method) text = name;
    if (!text.empty() && allowed.find(text) == std::string::npos)
      allowed += (allowed.empty() ? "" : ", ") + std::string(text);
  }
  if (chosen == nullptr) {
    // No route matches the path at all gives 404; a matching path with only other methods gives
    // 405 with Allow.
    if (allowed.empty()) return ErrorReply(404, "No route for " + path);
    HttpReply refused = ErrorReply(405, "Method not allowed: " + request.method + " " + path);
    refused.headers.emplace_back("Allow", allowed);
    return refused;
  }

  Host::FunctionRequest call = Host::FunctionRequest::With(method, request.target);
  if (method == kOtherMethod) call.methodText = request.method;
  call.headers = request.headers;
  // With a body the content type defaults to ""; a bodyless request still passes its content type
  // on when it has one.
  if (!IsBodyless(request)) {
    call.contentType = request.contentType.value_or("");
    call.body = request.body;
  } else if (request.contentType) {
    call.contentType = request.contentType;
  }
  HttpReply refusal;
  // Without whileStopping, so function routes answer 503 once StopCalls has run.
  if (!EnterPlugin(&refusal)) return refusal;
  const Host::FunctionAnswer answer = host_.CallFunction(chosen->function, call);
  LeavePlugin();

  // A status outside what HTTP knows stands for a fault of the answer.
  const auto statusOr = [](std::int32_t status, unsigned fallback) {
    // 0 or 700, for example, become the fallback: 500 for a failure, 200 otherwise.
    return status >= 100 && status <= 599 ? static_cast<unsigned>(status) : fallback;
  };
  if (answer.failed) {
    return ErrorReply(statusOr(answer.status, 500), answer.error.empty() ? "Failed" : answer.error);
  }
  if (!answer.valueProblem.empty()) return ErrorReply(502, "Unreadable answer: " + answer.valueProblem);
  if (answer.streamed && answer.streamFailed) return ErrorReply(502, "The answer's stream failed");
  HttpReply reply;
  reply.status = statusOr(answer.status, 200);
  // A streamed answer is the plug-in's own bytes; a value is written as JSON.
  reply.body = answer.streamed ? answer.streamBody : ToJsonText(answer.value) + '\n';
  for (const auto& [name, value] : answer.headers) {
    // A name holding CR, LF or a colon, or a value holding CR or LF, is dropped, so that no header
    // can add lines to the reply.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      continue;
    // Only these two spellings set the content type; Content-Length and Connection are left out of
    // the headers.
    if (name == "Content-Type" || name == "content-type") {
      reply.contentType = value;
    } else if (name != "Content-Length" && name != "content-length" && name != "Connection") {
      reply.headers.emplace_back(name, value);
    }
  }
  return reply;
}

}  // namespace Vexa::Devhost
