// How the host answers the plug-in's REST requests, and the record of each.
//
// A URL with an answer of its own gets that one; then the service proxy's
// route (POST /qel-login/v1/service-proxy-uuid-requests hands out a uuid; the
// answer follows as "OnServiceProxyUuidEvent", see ServiceProxy); then a GET
// of a stored resource; any other request the default answer.
//
//   RestResponder rest(events, time);
//   rest.SetRestAnswer("/qel-login/v1/session", RestAnswer::Failure("Not found", 404));
//   rest.Answer(response, request);   // from the host table's request entry
//   rest.RestCalls();                 // what was asked, and what the plug-in did with the answer
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/abi/rest_records.h"
#include "vexa/host/flat_value.h"
#include "vexa/host/rest_answer.h"
#include "vexa/host/served_responses.h"
#include "vexa/host/service_proxy.h"

namespace Vexa::Host {

class EventRouter;
class TimersAndYields;

struct RestCall {
  std::uint64_t id = 0;
  std::uint32_t method = 0;
  std::string url;
  std::uint32_t argumentCount = 0;
  std::vector<FlatValue> arguments;
  std::string argumentProblem;  // set when an argument could not be read
  std::uint32_t moduleHandle = 0;
  // Raw fields of the record: the argument array was null; every argument's
  // leading word (its name on incoming calls) was null; the fields a call to
  // the host leaves unused (bytes 16 to 39 and 44 to 47) were all zero.
  bool argumentsNull = true;
  bool argumentNamesNull = true;
  bool unusedZero = true;
  RestAnswer::Kind answeredWith = RestAnswer::Kind::kValue;
  // What the plug-in did with the answer since: release calls, stream reads
  // and stream closes.
  std::uint32_t releases = 0;
  std::uint32_t streamReads = 0;
  std::uint32_t streamCloses = 0;
};

class RestResponder {
 public:
  // Service-proxy answers go out through events, on its threads or on a
  // yield; delayed ones wait on time's timer thread.
  RestResponder(EventRouter& events, TimersAndYields& time);

  void SetRestAnswer(RestAnswer answer);
  void SetRestAnswer(const std::string& url, RestAnswer answer);

  // Records request and fills response (when not null) with its answer.
  void Answer(RestResponseRecord* response, const RestRequestRecord& request);

  ServiceProxy& serviceProxy() { return serviceProxy_; }
  const ServiceProxy& serviceProxy() const { return serviceProxy_; }
  // Answers a held service-proxy request on this thread; false when uuid is
  // not held or nobody subscribed to the answer event.
  bool AnswerServiceProxy(const std::string& uuid, const ServiceProxyAnswer& answer);
  // Answers the request of uuid now, on this thread, whether it is held,
  // answered already or not yet issued: a server that answers twice, or
  // before its uuid reaches the plug-in. Names come from the books when the
  // request is there. False when nobody subscribed to the answer event.
  bool AnswerServiceCall(const std::string& uuid, const ServiceProxyAnswer& answer);
  // The same from a host thread.
  void PostServiceProxyAnswer(const std::string& uuid, ServiceProxyAnswer answer);

  std::vector<RestCall> RestCalls() const;
  void Clear();

 private:
  RestAnswer ChooseAnswer(const RestCall& call);
  RestAnswer AnswerServiceProxyRequest(const RestCall& call);
  void ObserveResponse(std::uint64_t callId, ResponseEvent event);
  bool DeliverServiceProxyAnswer(const ServiceProxyCall& call, const ServiceProxyAnswer& answer);

  EventRouter& events_;
  TimersAndYields& time_;
  ServiceProxy serviceProxy_;
  mutable std::mutex mutex_;
  RestAnswer defaultAnswer_;
  std::map<std::string, RestAnswer> answers_;
  std::uint64_t nextCallId_ = 1;
  std::vector<RestCall> restCalls_;
};

}  // namespace Vexa::Host
