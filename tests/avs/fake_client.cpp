/*
 * Implements the in-process host that the plug-in talks to, plus a user interface that calls the
 * plug-in's routes. The constructor fills a function table with static entries, registers the
 * types used for conversion, creates the plug-in and runs the handshake. Each static entry finds
 * its FakeClient again through From. A POST to the service-proxy URL with four arguments is
 * recorded under a sequential uuid, and any standing reply for its method is queued rather than
 * sent at once. Queued replies go out on a yield or through DeliverQueuedReplies, and Reply turns
 * one into an OnServiceProxyUuidEvent. One mutex guards every record, and each path copies or
 * swaps what it needs and then releases the lock before it calls into the plug-in or runs an armed
 * action.
 */
#include "tests/avs/fake_client.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>

#include "avs/api_registration.h"
#include "avs/constants.h"
#include "binding/conversion/conversion.h"
#include "binding/conversion/host_value_conversion.h"
#include "codecs/json.h"
#include "plugin/event_names.h"
#include "plugin/host_builtins.h"
#include "plugin/plugin_entry.h"

namespace Vexa::Client::AVS::Testing {
namespace {

// AnswerRequest counts a request as a service call only when it is a method-6 request to this
// exact URL; every other URL is looked up among the served resources.
constexpr const char* kServiceProxyUrl = "/qel-login/v1/service-proxy-uuid-requests";

// Values sit unaligned in the packed records: copy them out and in.
HostValue ReadValue(const void* at) {
  HostValue value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void WriteValue(void* at, const HostValue& value) { std::memcpy(at, &value, sizeof value); }

// A conversion failure comes back as the error text in angle brackets instead of JSON, so a
// failing comparison shows why the conversion failed.
std::string JsonOf(const HostValue& flat) {
  BindingResult value = FromHostValue(flat, "<result>");
  return value.Failed() ? "<" + value.ErrorMessage() + ">" : ToJson(value.Value());
}

// Empty or unparsable text both yield a default BindingProperty, which is what ChangeResource
// sends as data when it is given no JSON.
BindingProperty ParseJson(const std::string& json) {
  if (json.empty()) return {};
  BindingResult parsed = FromJson(json);
  return parsed.Failed() ? BindingProperty() : parsed.Value();
}

// The copy includes the terminating null and is allocated with new[], so ReleaseAnswer's delete[]
// is the matching release.
char* CopyText(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// AnswerRequest installs this as the response's release, and Call runs it after it has copied the
// error and the value out.
void VEXA_CDECL ReleaseAnswer(RestResponseRecord* record) {
  // The response's HostValue occupies the start of the record, so the record's own address is read
  // as the value.
  HostValue value = ReadValue(record);
  DestroyHostValue(value);
  delete[] record->error;
  // Zeroing the record afterwards leaves it with no pointers to the freed value or error text.
  std::memset(static_cast<void*>(record), 0, sizeof *record);
}

}  // namespace

// A path outside the table yields "", and Call then fails with "<no function >" without
// dispatching anything.
std::string FunctionOf(const std::string& path) {
  static const std::map<std::string, std::string> functions{
      {"/qel-account-verification/v1/is-verified", "GetQelAccountVerificationV1IsVerified"},
      {"/qel-account-verification/v1/verify", "PostQelAccountVerificationV1Verify"},
      {"/qel-account-verification/v1/send-token", "PostQelAccountVerificationV1SendToken"},
      {"/qel-account-verification/v1/invalidate", "PostQelAccountVerificationV1Invalidate"},
      {"/qel-account-verification/v1/device", "GetQelAccountVerificationV1Device"},
      {"/qel-account-verification/v1/authenticate", "PostQelAccountVerificationV1Authenticate"},
  };
  auto found = functions.find(path);
  return found != functions.end() ? found->second : std::string();
}

RouteCall Get(const std::string& path) {
  RouteCall call;
  call.function = FunctionOf(path);
  // AnswerRequest serves resources only for method 2 and service calls only for method 6, so Get
  // and Post must use exactly these codes.
  call.method = 2;
  call.path = path;
  return call;
}

RouteCall Post(const std::string& path, const std::string& json) {
  RouteCall call;
  call.function = FunctionOf(path);
  call.method = 6;
  call.path = path;
  // With no JSON, both optionals stay unset, and Call then passes null for the content type and
  // the body with a length of 0.
  if (!json.empty()) {
    call.contentType = "application/json";
    call.body = json;
  }
  return call;
}

FakeClient::FakeClient() {
  // From depends on this back pointer. services_ also points into table_, so the object must stay
  // where it is, which is one reason copying is deleted.
  table_.owner = this;
  HostFunctionTable& functions = table_.functions;
  functions.request = &OnRequest;
  functions.call1 = &OnCall1;
  functions.sendEvent = &OnSendEvent;
  functions.subscribe = &OnSubscribe;
  functions.unsubscribe = &OnUnsubscribe;
  functions.scheduleCallback = &OnScheduleCallback;
  functions.yield = &OnYield;
  functions.beginWait = &OnBeginWait;
  functions.endWait = &OnEndWait;
  functions.writeLog = &OnWriteLog;
  services_.functions = &table_.functions;
  services_.moduleHandle = 0x41;

  // registry_ must be filled before any event or argument is converted: ToValue, ToHostValue and
  // FromHostValue all read it.
  registry_.Reset();
  RegisterHostBuiltins(registry_);
  RegisterApiTypes(registry_, "QelAccountVerification", {});

  handshake_.major = 18;
  // Start and Stop both call through handshake_.pluginInterface, so they rely on the handshake run
  // here.
  plugin_ = CreateModule<AVSPlugin>();
  RunHandshake(*plugin_, handshake_, kShortName);
}

FakeClient::~FakeClient() { Stop(); }

bool FakeClient::Start() { return handshake_.pluginInterface->startPlugin(plugin_, &services_) != 0; }

// Nulling plugin_ makes a second Stop, including the one from the destructor, do nothing. plugin()
// and Call must not be used after this.
void FakeClient::Stop() {
  if (plugin_ == nullptr) return;
  handshake_.pluginInterface->stopPlugin(plugin_);
  plugin_ = nullptr;
}

// The table pointer handed to the plug-in is &table_.functions, and this cast relies on functions
// being the first member of Table.
FakeClient& FakeClient::From(HostFunctionTable* self) { return *reinterpret_cast<Table*>(self)->owner; }

// ---- Resources ------------------------------------------------------------------

void FakeClient::ServeResource(const std::string& path, const std::string& json) {
  std::lock_guard lock(mutex_);
  resources_[path] = json;
}

// The event goes out under the name JsonApiEventName gives for the path, and it returns false
// without sending when the plug-in holds no subscription to that name.
bool FakeClient::ChangeResource(const std::string& path, PluginResourceEventType type, const std::string& json) {
  Resource resource;
  resource.uri = path;
  resource.eventType = type;
  resource.data = ParseJson(json);
  BindingResult payload = ToValue(resource, registry_);
  return DeliverEvent(JsonApiEventName(path), payload.Value());
}

// ---- Service proxy --------------------------------------------------------------

void FakeClient::ReplyTo(const std::string& method, const std::string& payload) {
  std::lock_guard lock(mutex_);
  standingReplies_[method] = ServiceReply{payload, {}};
}

void FakeClient::FailTo(const std::string& method, const std::string& error) {
  std::lock_guard lock(mutex_);
  standingReplies_[method] = ServiceReply{{}, error};
}

// The service and method names come from the recorded call with this uuid. An unknown uuid leaves
// them empty but still delivers the event.
void FakeClient::Reply(const std::string& uuid, const ServiceReply& reply) {
  PluginServiceProxyResponse response;
  response.uuid = uuid;
  {
    std::lock_guard lock(mutex_);
    for (const ServiceCall& call : serviceCalls_) {
      if (call.uuid != uuid) continue;
      response.serviceName = call.service;
      response.methodName = call.method;
    }
  }
  response.payload = reply.payload;
  // Any non-empty error text turns the status into "500"; otherwise it is "200".
  response.status = reply.error.empty() ? "200" : "500";
  response.error = reply.error;
  BindingResult payload = ToValue(response, registry_);
  DeliverEvent("OnServiceProxyUuidEvent", payload.Value());
}

void FakeClient::RefuseServiceCalls(const std::string& error, std::int32_t status) {
  std::lock_guard lock(mutex_);
  refusal_.emplace(error, status);
}

// Swapping the queue out under the lock means replies queued during delivery, for calls made by
// the woken routes, wait for the next round.
std::size_t FakeClient::DeliverQueuedReplies() {
  std::vector<std::pair<std::string, ServiceReply>> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(queuedReplies_);
  }
  for (const auto& [uuid, reply] : queued) Reply(uuid, reply);
  return queued.size();
}

std::vector<ServiceCall> FakeClient::WaitForServiceCalls(std::size_t count) {
  std::unique_lock lock(mutex_);
  // The wait gives up after ten seconds and returns whatever calls exist, so callers must check
  // the size themselves.
  changed_.wait_for(lock, std::chrono::seconds(10), [&] { return serviceCalls_.size() >= count; });
  return serviceCalls_;
}

// ---- Routes ---------------------------------------------------------------------

const BindingFunctionEntry* FakeClient::FindFunction(const std::string& name) const {
  const BindingTableSummary& table = plugin_->bindingTable();
  for (std::uint32_t i = 0; i < table.functionCount; ++i) {
    const BindingFunctionEntry& entry = table.functions[i];
    if (entry.function.name != nullptr && name == entry.function.name) return &entry;
  }
  return nullptr;
}

// The dispatch runs on the caller's thread and returns only when the route has answered, possibly
// after several yields through OnYield.
RouteReply FakeClient::Call(const RouteCall& call) {
  RouteReply reply;
  const BindingFunctionEntry* entry = FindFunction(call.function);
  if (entry == nullptr) {
    reply.failed = true;
    reply.error = "<no function " + call.function + ">";
    return reply;
  }
  RestRequestRecord request{};
  request.method = call.method;
  request.url = call.path.c_str();
  request.dispatchContext = entry->function.context;
  request.contentType = call.contentType ? call.contentType->c_str() : nullptr;
  request.body = call.body ? call.body->c_str() : nullptr;
  request.bodyLength = call.body ? static_cast<std::uint32_t>(call.body->size()) : 0;
  RestResponseRecord response{};
  entry->dispatch(&response, &request);

  reply.failed = response.failed != 0;
  reply.error = response.error != nullptr ? response.error : "";
  reply.status = response.status;
  HostValue value = ReadValue(&response);
  // A value kind of 0 leaves reply.value empty. The error text is copied before release because
  // release frees it.
  if (value.kind != 0) reply.value = JsonOf(value);
  if (response.release != nullptr) response.release(&response);
  return reply;
}

void FakeClient::OnNextHostCall(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  reentry_ = std::move(action);
}

void FakeClient::OnNextYield(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  yieldAction_ = std::move(action);
}

// Swapping under the lock lets only one thread take the action, and running it unlocked lets it
// call back into the client, for example Stop or ChangeResource.
void FakeClient::RunOnce(std::function<void()>& slot) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    action.swap(slot);
  }
  if (action) action();
}

// Timers scheduled while these run go into the emptied list and wait for the next RunTimers.
std::size_t FakeClient::RunTimers() {
  std::vector<Timer> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(timers_);
  }
  for (const Timer& timer : due) timer.callback(timer.context);
  return due.size();
}

// ---- Records --------------------------------------------------------------------

std::vector<ServiceCall> FakeClient::ServiceCalls() const {
  std::lock_guard lock(mutex_);
  return serviceCalls_;
}

std::vector<SentEvent> FakeClient::SentEvents() const {
  std::lock_guard lock(mutex_);
  return sentEvents_;
}

std::vector<std::string> FakeClient::IsVerifiedAnnouncements() const {
  std::vector<std::string> announced;
  for (const SentEvent& event : SentEvents()) {
    if (event.name != "OnJsonApiEvent") continue;
    BindingResult resource = FromJson(event.json);
    if (resource.Value().FindField("uri").GetString() != kIsVerifiedPath) continue;
    announced.push_back(ToJson(resource.Value().FindField("data")));
  }
  return announced;
}

std::vector<std::string> FakeClient::Subscriptions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, subscription] : subscriptions_) names.push_back(name);
  return names;
}

std::vector<std::string> FakeClient::RequestedUrls() const {
  std::lock_guard lock(mutex_);
  return requestedUrls_;
}

std::size_t FakeClient::Yields() const {
  std::lock_guard lock(mutex_);
  return yields_;
}

void FakeClient::ClearRecords() {
  std::lock_guard lock(mutex_);
  serviceCalls_.clear();
  sentEvents_.clear();
  requestedUrls_.clear();
  yields_ = 0;
}

// ---- The host's entries ---------------------------------------------------------

void VEXA_CDECL FakeClient::OnRequest(HostFunctionTable* self, RestResponseRecord* response,
                                      RestRequestRecord* request) {
  FakeClient& client = From(self);
  // The re-entry action runs first, on the plug-in's calling thread, while the plug-in is inside
  // its call to the host.
  client.RunOnce(client.reentry_);
  client.AnswerRequest(*response, *request);
}

void FakeClient::AnswerRequest(RestResponseRecord& response, const RestRequestRecord& request) {
  const std::string url = request.url != nullptr ? request.url : "";
  std::vector<std::string> arguments;
  // Each argument's value sits at RestArgument's value offset and may be unaligned, so it is read
  // byte-wise through ReadValue.
  for (std::uint32_t i = 0; i < request.argumentCount; ++i) {
    const auto* entry = reinterpret_cast<const unsigned char*>(&request.arguments[i]);
    BindingResult argument = FromHostValue(ReadValue(entry + offsetof(RestArgument, value)), "<argument>");
    arguments.push_back(argument.Value().ToString());
  }
  response.release = &ReleaseAnswer;

  std::unique_lock lock(mutex_);
  requestedUrls_.push_back(url);
  // A refusal takes precedence: once one is set, every later service-proxy request fails and
  // records no call.
  if (request.method == 6 && url == kServiceProxyUrl && refusal_) {
    response.error = CopyText(refusal_->first);
    response.failed = 1;
    response.status = refusal_->second;
    return;
  }
  if (request.method == 6 && url == kServiceProxyUrl && arguments.size() == 4) {
    // Arguments 0, 1 and 3 are used as service, method and payload, and argument 2 is ignored. The
    // pre-increment makes the first uuid "uuid-1".
    ServiceCall call{"uuid-" + std::to_string(++uuidsIssued_), arguments[0], arguments[1], arguments[3]};
    serviceCalls_.push_back(call);
    auto standing = standingReplies_.find(call.method);
    // The standing reply is only queued here, so the route receives its uuid before any answer for
    // it can arrive.
    if (standing != standingReplies_.end()) queuedReplies_.emplace_back(call.uuid, standing->second);
    changed_.notify_all();
    lock.unlock();
    BindingProperty uuid;
    uuid.SetString(call.uuid);
    WriteValue(&response, ToHostValue(uuid));
    return;
  }
  auto resource = resources_.find(url);
  if (request.method == 2 && resource != resources_.end()) {
    // The JSON is copied before the unlock because another thread may replace the map entry.
    const std::string json = resource->second;
    lock.unlock();
    WriteValue(&response, ToHostValue(ParseJson(json)));
    return;
  }
  // A method-2 request for an unserved path, or any other request that matched nothing above, ends
  // here.
  response.error = CopyText("Not found");
  response.failed = 1;
  response.status = 404;
}

void VEXA_CDECL FakeClient::OnSendEvent(HostFunctionTable* self, HostEvent* event) {
  FakeClient& client = From(self);
  client.RunOnce(client.reentry_);
  SentEvent sent{event->name != nullptr ? event->name : "", JsonOf(ReadValue(event->payload))};
  std::lock_guard lock(client.mutex_);
  client.sentEvents_.push_back(std::move(sent));
}

void VEXA_CDECL FakeClient::OnSubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t,
                                        HostEventCallback callback, void* context, std::uint32_t) {
  FakeClient& client = From(self);
  std::lock_guard lock(client.mutex_);
  // Subscribing again under the same name replaces the earlier callback.
  client.subscriptions_[eventName] = Subscription{callback, context};
}

void VEXA_CDECL FakeClient::OnUnsubscribe(HostFunctionTable* self, const char* eventName, std::uint32_t) {
  FakeClient& client = From(self);
  std::lock_guard lock(client.mutex_);
  client.subscriptions_.erase(eventName);
}

void VEXA_CDECL FakeClient::OnScheduleCallback(HostFunctionTable* self, const char*, HostTimerCallback callback,
                                               void* context, double, std::uint32_t) {
  FakeClient& client = From(self);
  std::lock_guard lock(client.mutex_);
  // The delay is ignored; a timer runs only when a test calls RunTimers.
  client.timers_.push_back(Timer{callback, context});
}

// A waiting route hands its thread back here: the host answers what it can,
// then lets other threads run.
void VEXA_CDECL FakeClient::OnYield(HostFunctionTable* self) {
  FakeClient& client = From(self);
  {
    std::lock_guard lock(client.mutex_);
    ++client.yields_;
  }
  client.RunOnce(client.yieldAction_);
  // The 200-microsecond sleep happens only when nothing was delivered, so a waiting route does not
  // spin at full speed.
  if (client.DeliverQueuedReplies() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The subscription is copied under the lock and the callback runs without it, because the plug-in
// may call back into the host from inside the callback.
bool FakeClient::DeliverEvent(const std::string& name, const BindingProperty& payload) {
  Subscription subscription;
  {
    std::lock_guard lock(mutex_);
    auto found = subscriptions_.find(name);
    if (found == subscriptions_.end()) return false;
    subscription = found->second;
  }
  HostEvent event{};
  event.name = name.c_str();
  HostValue flat = ToHostValue(payload, &registry_);
  WriteValue(event.payload, flat);
  event.context = subscription.context;
  subscription.callback(&event);
  // The flattened payload is destroyed as soon as the callback returns, so it lives only for the
  // duration of that call.
  DestroyHostValue(flat);
  return true;
}

}  // namespace Vexa::Client::AVS::Testing
