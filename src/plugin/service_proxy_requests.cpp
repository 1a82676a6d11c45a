#include "vexa/plugin/service_proxy_requests.h"

#include <optional>
#include <utility>

#include "vexa/binding/value/failure.h"
#include "vexa/log/log.h"
#include "vexa/plugin/event_table.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {

std::string ServiceProxyRequests::Start(const std::string& service, const std::string& method, const std::string& json,
                                        Completion completion) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return RuntimeMessages::kFinalizing;
  }
  // The lines name the request "<service>.<method>", put together by the
  // formatting itself.
  Log(kLogAlways, kCategoryDbg, RuntimeMessages::kPreparingLine, shortName_.c_str(), service.c_str(), method.c_str());
  MaybeType<Failure, std::string> uuid = host_.RequestUuid(service, method, json);
  if (uuid.HasFailure()) return std::string(uuid.GetFailure().Message());
  const std::string& key = uuid.Value();
  Log(kLogAlways, kCategoryDbg, RuntimeMessages::kStartedLine, shortName_.c_str(), service.c_str(), method.c_str(),
      key.c_str());
  std::optional<InFlightRequest> replaced;
  {
    std::lock_guard lock(mutex_);
    // Shutdown has completed every request it found; one stored after it
    // would never hear back.
    if (closed_) return RuntimeMessages::kFinalizing;
    auto [slot, inserted] = inFlight_.try_emplace(key);
    if (!inserted) replaced = std::move(slot->second);
    slot->second = InFlightRequest{service, method, std::move(completion)};
  }
  if (replaced) FailReplaced(key, *replaced);
  Fulfil();
  return {};
}

void ServiceProxyRequests::FailReplaced(const std::string& key, InFlightRequest& request) {
  // Its route is awaiting it: it hears why instead of a broken promise.
  PluginServiceProxyResponse failed;
  failed.uuid = key;
  failed.serviceName = request.service;
  failed.methodName = request.method;
  failed.error = std::string(
      Failure(RuntimeMessages::kUuidReused, {NamedValue(request.service + "." + request.method), NamedValue(key)})
          .Message());
  Log(kLogError, kCategoryDbg, RuntimeMessages::kUuidReusedLine, shortName_.c_str(), failed.error.c_str());
  if (request.completion) request.completion(failed);
}

void ServiceProxyRequests::SubscribeAnswers(EventTable& events) {
  events.AddEventHandler(RuntimeMessages::kServiceProxyUuidEvent,
                         EventTable::ServiceProxyHandler([this](const PluginServiceProxyResponse& response) {
                           ReceiveAnswer(response.uuid, response);
                         }));
  events.AddEventHandler(RuntimeMessages::kServiceProxyMethodEvent,
                         EventTable::ServiceProxyHandler([this](const PluginServiceProxyResponse& response) {
                           ReceiveAnswer(response.serviceName + "." + response.methodName, response);
                         }));
  events.AddEventHandler(RuntimeMessages::kServiceProxyAsyncEvent,
                         EventTable::ServiceProxyHandler([this](const PluginServiceProxyResponse& response) {
                           const std::string key = response.serviceName + "." + response.methodName;
                           Log(kLogError, kCategoryDbg, RuntimeMessages::kNoAsyncHandlerLine, shortName_.c_str(),
                               key.c_str());
                         }));
}

void ServiceProxyRequests::ReceiveAnswer(const std::string& key, const PluginServiceProxyResponse& response) {
  InFlightRequest request;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Every run of Fulfil pairs what the half before it made pairable, so no
    // stored answer waits for a request in flight: this answer is the only
    // one Fulfil could complete now, and it is completed without being stored.
    auto found = inFlight_.find(key);
    if (found == inFlight_.end()) {
      answers_[key] = response;
      return;
    }
    request = std::move(found->second);
    inFlight_.erase(found);
  }
  Complete(key, request, response);
}

void ServiceProxyRequests::Complete(const std::string& key, InFlightRequest& request,
                                    const PluginServiceProxyResponse& answer) {
  // The request left the table under the lock, so no answer reaches two
  // requests and shutdown cannot finalize it as well. The completion runs
  // unlocked: it may announce through the host, and a host that delivers the
  // next answer from inside that call must not find the lock held.
  if (request.completion) request.completion(answer);
  Log(kLogAlways, kCategoryDbg, RuntimeMessages::kFulfilledLine, shortName_.c_str(), key.c_str());
}

void ServiceProxyRequests::Fulfil() {
  std::string key;
  InFlightRequest request;
  PluginServiceProxyResponse answer;
  {
    std::lock_guard lock(mutex_);
    auto stored = answers_.begin();
    auto found = inFlight_.end();
    for (; stored != answers_.end(); ++stored)
      if ((found = inFlight_.find(stored->first)) != inFlight_.end()) break;
    if (stored == answers_.end()) return;
    key = found->first;
    request = std::move(found->second);
    answer = std::move(stored->second);
    inFlight_.erase(found);
    answers_.erase(stored);
  }
  Complete(key, request, answer);
}

void ServiceProxyRequests::Shutdown() {
  InFlightTable unanswered;
  std::map<std::string, PluginServiceProxyResponse, std::less<>> undelivered;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    unanswered.swap(inFlight_);
    undelivered.swap(answers_);
  }
  // A route handler may be awaiting any of these, on another thread or
  // further up this one: it hears "Finalizing" rather than a broken promise.
  for (auto& [key, request] : unanswered) {
    PluginServiceProxyResponse finalizing;
    finalizing.uuid = key;
    finalizing.serviceName = request.service;
    finalizing.methodName = request.method;
    finalizing.error = RuntimeMessages::kFinalizing;
    if (request.completion) request.completion(finalizing);
  }
}

std::size_t ServiceProxyRequests::InFlightCount() const {
  std::lock_guard lock(mutex_);
  return inFlight_.size();
}

bool ServiceProxyRequests::HasPendingAnswer(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return answers_.count(key) != 0;
}

}  // namespace Vexa
