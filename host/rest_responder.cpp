#include "vexa/host/rest_responder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "vexa/abi/http_method.h"
#include "vexa/host/event_router.h"
#include "vexa/host/timers_and_yields.h"

namespace Vexa::Host {
namespace {

// Room set aside for a request's arguments before they are read.
constexpr std::uint32_t kArgumentsReserved = 8;

// The path without its query.
std::string PathOf(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

RestResponder::RestResponder(EventRouter& events, TimersAndYields& time) : events_(events), time_(time) {}

void RestResponder::SetRestAnswer(RestAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

void RestResponder::SetRestAnswer(const std::string& url, RestAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[url] = std::move(answer);
}

void RestResponder::Answer(RestResponseRecord* response, const RestRequestRecord& request) {
  RestCall call;
  call.method = static_cast<std::uint32_t>(request.method);
  call.url = request.url != nullptr ? request.url : "";
  call.argumentCount = request.argumentCount;
  call.moduleHandle = request.moduleHandle;
  call.argumentsNull = request.arguments == nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  for (std::size_t at = offsetof(RestRequestRecord, dispatchContext); at < offsetof(RestRequestRecord, moduleHandle);
       ++at)
    call.unusedZero = call.unusedZero && bytes[at] == 0;
  for (std::size_t at = offsetof(RestRequestRecord, methodText); at < sizeof request; ++at)
    call.unusedZero = call.unusedZero && bytes[at] == 0;
  if (request.argumentCount != 0 && request.arguments == nullptr) {
    call.argumentProblem = "null arguments with a count of " + std::to_string(request.argumentCount);
  } else {
    // The count is the plug-in's word: room for it is set aside only up to
    // what a real request carries.
    call.arguments.reserve(std::min<std::uint32_t>(request.argumentCount, kArgumentsReserved));
    for (std::uint32_t i = 0; i < request.argumentCount && call.argumentProblem.empty(); ++i) {
      // Arguments are packed records: copy each out whole.
      RestArgument argument;
      std::memcpy(&argument, reinterpret_cast<const unsigned char*>(request.arguments) + i * sizeof argument,
                  sizeof argument);
      call.argumentNamesNull = call.argumentNamesNull && argument.name == nullptr;
      FlatReadResult value = ReadFlatValue(argument.value);
      call.arguments.push_back(std::move(value.value));
      if (!value.problem.empty()) call.argumentProblem = "argument " + std::to_string(i) + ": " + value.problem;
    }
  }
  const RestAnswer answer = ChooseAnswer(call);
  call.answeredWith = answer.kind;
  std::uint64_t id = 0;
  {
    // Recorded in the order of their ids, which ObserveResponse relies on.
    std::lock_guard lock(mutex_);
    id = call.id = nextCallId_++;
    restCalls_.push_back(std::move(call));
  }
  if (response == nullptr) return;
  ServedResponses::Fill(*response, answer, [this, id](ResponseEvent event) { ObserveResponse(id, event); });
}

RestAnswer RestResponder::ChooseAnswer(const RestCall& call) {
  {
    std::lock_guard lock(mutex_);
    auto answer = answers_.find(call.url);
    if (answer != answers_.end()) return answer->second;
  }
  if (call.method == MethodCode(HttpMethod::Post) && call.url == kServiceProxyRoute)
    return AnswerServiceProxyRequest(call);
  if (call.method == MethodCode(HttpMethod::Get)) {
    if (std::optional<FlatValue> resource = events_.ResourceAt(PathOf(call.url))) return RestAnswer::Value(*resource);
  }
  std::lock_guard lock(mutex_);
  return defaultAnswer_;
}

RestAnswer RestResponder::AnswerServiceProxyRequest(const RestCall& request) {
  // Four arguments: service name, method name, module handle, JSON payload.
  const std::vector<FlatValue>& arguments = request.arguments;
  ServiceProxyCall call;
  if (!request.argumentProblem.empty() || arguments.size() != 4 || arguments[0].kind() != FlatValue::Kind::Text ||
      arguments[1].kind() != FlatValue::Kind::Text || !arguments[2].AsUnsigned(call.moduleHandle) ||
      arguments[3].kind() != FlatValue::Kind::Text)
    return RestAnswer::Failure("Invalid service proxy request", 400);
  call.serviceName = arguments[0].text();
  call.methodName = arguments[1].text();
  call.payload = arguments[3].text();

  ServiceProxyPlan plan = serviceProxy_.Issue(call);
  RestAnswer uuid = RestAnswer::Value(FlatValue::Text(call.uuid));
  // Each timing hands the call and its answer on once: they are moved.
  switch (plan.timing) {
    case AnswerTiming::kHeld:
      break;
    case AnswerTiming::kFromHostThread:
      if (plan.delay.count() > 0) {
        // The timer thread only hands the answer on: the plug-in's handler
        // runs on an event thread like every other answer's. Stop drops an
        // answer still waiting for its time.
        time_.After(plan.delay, [this, call = std::move(call), answer = std::move(plan.answer)] {
          events_.Post([this, call, answer] { DeliverServiceProxyAnswer(call, answer); });
        });
        break;
      }
      events_.Post([this, call = std::move(call), answer = std::move(plan.answer)] {
        DeliverServiceProxyAnswer(call, answer);
      });
      break;
    case AnswerTiming::kBeforeUuid: {
      // From a host thread, and done before the uuid goes back; a slow
      // server keeps the request waiting that long first.
      if (plan.delay.count() > 0) std::this_thread::sleep_for(plan.delay);
      auto delivered = std::make_shared<std::promise<void>>();
      std::future<void> done = delivered->get_future();
      events_.Post([this, call = std::move(call), answer = std::move(plan.answer), delivered] {
        DeliverServiceProxyAnswer(call, answer);
        delivered->set_value();
      });
      done.wait();
      break;
    }
    case AnswerTiming::kOnYield:
      time_.PostOnYield([this, call = std::move(call), answer = std::move(plan.answer)] {
        DeliverServiceProxyAnswer(call, answer);
      });
      break;
    case AnswerTiming::kRefused:
      return RestAnswer::Failure(plan.answer.error, 503);
  }
  return uuid;
}

void RestResponder::ObserveResponse(std::uint64_t callId, ResponseEvent event) {
  std::lock_guard lock(mutex_);
  // Calls are recorded in the order of their ids; cleared ones are not found.
  auto call = std::lower_bound(restCalls_.begin(), restCalls_.end(), callId,
                               [](const RestCall& recorded, std::uint64_t id) { return recorded.id < id; });
  if (call == restCalls_.end() || call->id != callId) return;
  switch (event) {
    case ResponseEvent::kReleased:
      ++call->releases;
      break;
    case ResponseEvent::kStreamRead:
      ++call->streamReads;
      break;
    case ResponseEvent::kStreamClosed:
      ++call->streamCloses;
      break;
  }
}

bool RestResponder::DeliverServiceProxyAnswer(const ServiceProxyCall& call, const ServiceProxyAnswer& answer) {
  // Lent from the call and the answer for the length of the delivery: the
  // record ServiceProxyEventPayload's value is written as, without the value.
  static const std::string name(kServiceProxyUuidEvent);
  ServiceProxyEventEntries entries;
  return events_.DeliverRecord(name, LendServiceProxyEventPayload(call, answer, entries));
}

bool RestResponder::AnswerServiceProxy(const std::string& uuid, const ServiceProxyAnswer& answer) {
  std::optional<ServiceProxyCall> call = serviceProxy_.TakeHeld(uuid);
  return call && DeliverServiceProxyAnswer(*call, answer);
}

bool RestResponder::AnswerServiceCall(const std::string& uuid, const ServiceProxyAnswer& answer) {
  std::optional<ServiceProxyCall> call = serviceProxy_.TakeHeld(uuid);
  if (!call) call = serviceProxy_.Find(uuid);
  if (!call) call = ServiceProxyCall{uuid, {}, {}, 0, {}};
  return DeliverServiceProxyAnswer(*call, answer);
}

void RestResponder::PostServiceProxyAnswer(const std::string& uuid, ServiceProxyAnswer answer) {
  events_.Post([this, uuid, answer = std::move(answer)] { AnswerServiceProxy(uuid, answer); });
}

std::vector<RestCall> RestResponder::RestCalls() const {
  std::lock_guard lock(mutex_);
  return restCalls_;
}

void RestResponder::Clear() {
  std::lock_guard lock(mutex_);
  restCalls_.clear();
  serviceProxy_.ForgetCalls();
}

}  // namespace Vexa::Host
