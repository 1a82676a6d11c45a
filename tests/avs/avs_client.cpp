/*
 * Runs the account-verification plug-in in-process under a test host and lets tests speak JSON to
 * it. The constructor attaches the module's entry point and runs the handshake, and Start must
 * then be called before routes are exercised. Route calls find their binding function from the
 * path, while service-proxy answers are either planned per method for the next yield or given by
 * uuid. Each JSON payload crosses as the host's flat value through FlatOf and JsonOf. All state
 * sits in host_, so the plans, answers and records (service calls, sent events, REST URLs) are
 * shared by every method of one client.
 */
#include "tests/avs/avs_client.h"

#include <chrono>
#include <map>
#include <utility>

#include "vexa/avs/constants.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/codecs/json.h"
#include "vexa/plugin/plugin_entry.h"

namespace Vexa::Client::AVS::Testing {
namespace {

constexpr std::uint32_t kModuleHandle = 0x41;

// The host calls this with the handshake record it fills in; it loads AVSPlugin under kShortName,
// so the constructor's Attach must come before Handshake.
void VEXA_CDECL EntryPoint(PluginHandshake* record) { LoadModule<AVSPlugin>(record, kShortName); }

// JSON text to the host's value and back, through the plug-in's own value
// type: the same conversions the plug-in applies to what crosses.
Host::FlatValue FlatOf(const std::string& json) {
  // Both an empty text and JSON that fails to parse give an empty flat value, so a malformed
  // payload in a test is not reported here and simply reaches the plug-in as nothing.
  if (json.empty()) return {};
  BindingResult parsed = FromJson(json);
  if (parsed.Failed()) return {};
  HostValue flat = ToHostValue(parsed.Value());
  Host::FlatValue value = Host::ReadFlatValue(flat).value;
  // The flat value is copied out of the read result before the host value is destroyed; destroying
  // first would leave nothing valid to copy.
  DestroyHostValue(flat);
  return value;
}

std::string JsonOf(const Host::FlatValue& value) {
  Host::FlatValueStore store;
  BindingResult read = FromHostValue(store.Write(value), "<result>");
  // A failed read is returned as its error text in angle brackets rather than thrown, so a test
  // comparing JSON text sees the failure in its assertion message.
  return read.Failed() ? "<" + read.ErrorMessage() + ">" : ToJson(read.Value());
}

Host::ServiceProxyAnswer AnswerOf(const ServiceReply& reply) {
  // The status is chosen only by whether an error text is present: an empty error gives "200", any
  // other gives "500"; the payload is passed along either way.
  return {reply.payload, reply.error.empty() ? "200" : "500", reply.error};
}

}  // namespace

// Maps each of the six route paths to the binding-table function that serves it, and any other
// path to an empty name. A call with that empty name is still made by Call, so an unknown path
// fails at the host rather than here.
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
  call.method = MethodCode(HttpMethod::Get);
  call.path = path;
  return call;
}

RouteCall Post(const std::string& path, const std::string& json) {
  RouteCall call;
  call.function = FunctionOf(path);
  call.method = MethodCode(HttpMethod::Post);
  call.path = path;
  // With an empty body, contentType and body stay unset, so the route sees no body at all rather
  // than an empty JSON text.
  if (!json.empty()) {
    call.contentType = "application/json";
    call.body = json;
  }
  return call;
}

AvsClient::AvsClient() : host_(Host::HostOptions{1, false}, kModuleHandle) {
  // Numbered uuids make the service calls "uuid-1", "uuid-2", ... in call order, so tests can
  // answer them by a known name.
  host_.serviceProxy().NumberUuids();
  // Every REST request without a served resource gets this failure, which is how a GET of an
  // unserved path ends in "Not found", 404.
  host_.SetRestAnswer(Host::RestAnswer::Failure("Not found", 404));
  host_.Attach(&EntryPoint);
  // The handshake must follow Attach, since it is the entry point attached there that creates the
  // plug-in that plugin() later reads.
  host_.Handshake({18, 0, 0});
}

AVSPlugin& AvsClient::plugin() { return *static_cast<AVSPlugin*>(host_.handshake().plugin); }

void AvsClient::ServeResource(const std::string& path, const std::string& json) {
  host_.SetResource(path, FlatOf(json));
}

bool AvsClient::ChangeResource(const std::string& path, PluginResourceEventType type, const std::string& json) {
  // The event type's integer value indexes this table, so the enum's values must stay within its
  // three entries.
  static constexpr const char* kTypeNames[] = {"Create", "Update", "Delete"};
  const Host::FlatValue payload = Host::FlatValue::Map({{"uri", Host::FlatValue::Text(path)},
                                                        {"eventType", Host::FlatValue::Text(kTypeNames[static_cast<int>(type)])},
                                                        {"data", FlatOf(json)}});
  // The payload carries the path as "uri", the event type by name and the JSON as "data"; the
  // result is false when nothing is subscribed to the path's event name.
  return host_.DeliverEvent(Host::ResourceEventName(path), payload);
}

void AvsClient::ReplyTo(const std::string& method, const std::string& payload) {
  // ReplyTo and FailTo both install a standing plan for the method, answered when a waiting route
  // next yields; they differ only in whether AnswerOf gets a payload or an error.
  host_.serviceProxy().SetMethodPlan(method, Host::ServiceProxyPlan::OnYield(AnswerOf({payload, {}})));
}

void AvsClient::FailTo(const std::string& method, const std::string& error) {
  host_.serviceProxy().SetMethodPlan(method, Host::ServiceProxyPlan::OnYield(AnswerOf({{}, error})));
}

void AvsClient::Reply(const std::string& uuid, const ServiceReply& reply) {
  host_.AnswerServiceCall(uuid, AnswerOf(reply));
}

void AvsClient::RefuseServiceCalls(const std::string& error) {
  host_.serviceProxy().SetResponder(
      [error](const Host::ServiceProxyCall&) { return Host::ServiceProxyPlan::Refused(error); });
}

std::vector<ServiceCall> AvsClient::WaitForServiceCalls(std::size_t count) {
  // Waits at most ten seconds and then returns every call recorded so far, which may be fewer than
  // count; callers must check the size themselves.
  host_.serviceProxy().WaitForCalls(count, std::chrono::seconds(10));
  return ServiceCalls();
}

RouteReply AvsClient::Call(const RouteCall& call) {
  Host::FunctionRequest request = Host::FunctionRequest::With(call.method, call.path);
  request.contentType = call.contentType;
  request.body = call.body;
  const Host::FunctionAnswer answer = host_.CallFunction(call.function, request);
  RouteReply reply;
  reply.failed = answer.failed;
  reply.error = answer.error;
  reply.status = answer.status;
  // An empty host value leaves reply.value as "", which is how a route with no answer body shows
  // up.
  if (!answer.value.IsEmpty()) reply.value = JsonOf(answer.value);
  return reply;
}

std::vector<ServiceCall> AvsClient::ServiceCalls() const {
  std::vector<ServiceCall> calls;
  for (const Host::ServiceProxyCall& call : host_.serviceProxy().Calls())
    calls.push_back({call.uuid, call.serviceName, call.methodName, call.payload});
  return calls;
}

std::vector<SentEvent> AvsClient::SentEvents() const {
  std::vector<SentEvent> events;
  for (const Host::SentEvent& event : host_.SentEvents()) events.push_back({event.name, JsonOf(event.value)});
  return events;
}

std::vector<std::string> AvsClient::IsVerifiedAnnouncements() const {
  std::vector<std::string> announced;
  for (const Host::SentEvent& event : host_.SentEvents()) {
    // Only "OnJsonApiEvent" events whose "uri" is the is-verified path count; an event lacking
    // "data" is recorded as the text "null", so it still counts as one announcement.
    if (event.name != "OnJsonApiEvent" || event.value.TextOf("uri") != kIsVerifiedPath) continue;
    const Host::FlatValue* data = event.value.Find("data");
    announced.push_back(data != nullptr ? JsonOf(*data) : std::string("null"));
  }
  return announced;
}

std::vector<std::string> AvsClient::RequestedUrls() const {
  std::vector<std::string> urls;
  for (const Host::RestCall& call : host_.RestCalls()) urls.push_back(call.url);
  return urls;
}

}  // namespace Vexa::Client::AVS::Testing
