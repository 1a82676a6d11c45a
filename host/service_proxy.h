// The host's service proxy: it takes a plug-in's request to call a server
// method, hands back a fresh uuid for it, and later answers it with the
// event "OnServiceProxyUuidEvent".
//
// This part keeps the books only: the requests it issued, the plan for each
// answer, and the requests whose answers are held for the test (or the
// development host) to give. PluginHost delivers the answers.
//
//   ServiceProxy proxy;
//   proxy.SetResponder([](const ServiceProxyCall& call) {
//     return ServiceProxyPlan::FromHostThread({R"({"ok":true})", "200", ""});
//   });
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vexa/abi/host_value_record.h"
#include "vexa/host/flat_value.h"

namespace Vexa::Host {

// The host route a plug-in posts its service-proxy requests to.
inline constexpr const char* kServiceProxyRoute = "/qel-login/v1/service-proxy-uuid-requests";
// The event every answer to such a request arrives with.
inline constexpr const char* kServiceProxyUuidEvent = "OnServiceProxyUuidEvent";

// One request as the plug-in made it (its four arguments) and the uuid issued.
struct ServiceProxyCall {
  std::string uuid;
  std::string serviceName;
  std::string methodName;
  std::uint64_t moduleHandle = 0;
  std::string payload;  // JSON text
};

// What the server answered.
struct ServiceProxyAnswer {
  std::string payload;  // JSON text
  std::string status;
  std::string error;  // empty unless the call failed
};

// When an answer reaches the plug-in.
enum class AnswerTiming {
  // Held until someone answers it (PluginHost::AnswerServiceProxy).
  kHeld,
  // Posted to the host's event threads as the uuid is returned.
  kFromHostThread,
  // Delivered from a host thread, and done, before the uuid is returned.
  kBeforeUuid,
  // Delivered on the thread of the plug-in's next HostYield.
  kOnYield,
  // No uuid: the request itself fails with the answer's error text and
  // status 503, as when the proxy is down. Nothing is delivered.
  kRefused,
};

struct ServiceProxyPlan {
  AnswerTiming timing = AnswerTiming::kHeld;
  ServiceProxyAnswer answer;
  // How long the server takes: a host-thread answer is posted this long after
  // the uuid is returned, one before the uuid this long after the request.
  // Other timings ignore it.
  std::chrono::milliseconds delay{0};

  static ServiceProxyPlan Held() { return {}; }
  static ServiceProxyPlan FromHostThread(ServiceProxyAnswer answer) {
    return {AnswerTiming::kFromHostThread, std::move(answer)};
  }
  static ServiceProxyPlan BeforeUuid(ServiceProxyAnswer answer) {
    return {AnswerTiming::kBeforeUuid, std::move(answer)};
  }
  ServiceProxyPlan& After(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }
  static ServiceProxyPlan OnYield(ServiceProxyAnswer answer) { return {AnswerTiming::kOnYield, std::move(answer)}; }
  static ServiceProxyPlan Refused(std::string error) { return {AnswerTiming::kRefused, {"", "", std::move(error)}}; }
};

using ServiceProxyResponder = std::function<ServiceProxyPlan(const ServiceProxyCall& call)>;

// The event payload of an answer: uuid, serviceName, methodName, payload,
// status and error, in that order, all texts.
FlatValue ServiceProxyEventPayload(const ServiceProxyCall& call, const ServiceProxyAnswer& answer);

// The same payload as the record FlatValueStore::Lend writes of it, lent
// straight from call and answer, with its entries in `entries`: all three
// must stay as they are while the result is read.
using ServiceProxyEventEntries = std::array<HostStructureEntry, 6>;
HostValue LendServiceProxyEventPayload(const ServiceProxyCall& call, const ServiceProxyAnswer& answer,
                                       ServiceProxyEventEntries& entries);

class ServiceProxy {
 public:
  ServiceProxy();

  // Decides each answer's timing; without one every request is held.
  void SetResponder(ServiceProxyResponder responder);
  // A standing plan for every later request of method; it comes before the
  // responder. Plans are copied for each request.
  void SetMethodPlan(const std::string& method, ServiceProxyPlan plan);
  // Uuids "uuid-<first>", "uuid-<first + 1>", ... in the order issued from
  // now on, for tests that name them; random ones otherwise. Calling it again
  // starts the count again.
  void NumberUuids(std::uint64_t first = 1);

  // Issues a fresh uuid for call (its uuid is filled in), records it, and
  // returns the plan for its answer. A held one is kept until taken.
  ServiceProxyPlan Issue(ServiceProxyCall& call);

  // Every request issued, in order.
  std::vector<ServiceProxyCall> Calls() const;
  // Requests held and not yet taken, in the order issued.
  std::vector<ServiceProxyCall> Held() const;
  // Takes the held request of uuid; none when it is not held.
  std::optional<ServiceProxyCall> TakeHeld(const std::string& uuid);
  // The request issued with uuid, when it is still in the books.
  std::optional<ServiceProxyCall> Find(const std::string& uuid) const;
  // Forgets the requests issued so far (held ones stay held).
  void ForgetCalls();
  // Waits until at least `count` requests are held; true when they are.
  bool WaitForHeld(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until at least `count` requests are in the books; true when they are.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  std::string FreshUuid();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ServiceProxyResponder responder_;
  std::map<std::string, ServiceProxyPlan> methodPlans_;
  bool numbered_ = false;
  std::uint64_t nextNumber_ = 0;
  std::mt19937_64 random_;
  std::uint64_t issued_ = 0;
  std::vector<ServiceProxyCall> calls_;
  std::map<std::uint64_t, ServiceProxyCall> held_;  // by order issued
};

}  // namespace Vexa::Host
