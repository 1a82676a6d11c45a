// A module's service-proxy requests between their start and their answer.
//
// A request is started by asking the host for a uuid (ServiceProxyHost); the
// answer arrives later as an "OnServiceProxyUuidEvent" carrying that uuid,
// possibly before the uuid itself has come back. Requests wait in the
// in-flight table, early answers in the answer table, both under the module
// lock, until Fulfil pairs them. AppModule owns one; the typed operations
// plug-ins call are in plugin/service_proxy.h.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "vexa/plugin/host_calls.h"
#include "vexa/plugin/host_types.h"

namespace Vexa {

class EventTable;

class ServiceProxyRequests {
 public:
  // Completes one request with its answer. It runs once, on the thread that
  // paired the answer with its request, after the request has left the
  // tables and with no lock held: it may call the host, announce, or start
  // another request.
  using Completion = std::function<void(const PluginServiceProxyResponse& response)>;

  // The references outlive the object: they are the owning module's.
  ServiceProxyRequests(ServiceProxyHost& host, const std::string& shortName) noexcept
      : host_(host), shortName_(shortName) {}
  ServiceProxyRequests(const ServiceProxyRequests&) = delete;
  ServiceProxyRequests& operator=(const ServiceProxyRequests&) = delete;

  // Installs the handlers of the three answer events in `events`.
  void SubscribeAnswers(EventTable& events);

  // Starts a request whose payload is JSON already. Returns "" when started,
  // else the reason ("Finalizing" or the uuid request's failure); `completion`
  // is then dropped uncalled. A uuid the host gives again while the earlier
  // request is in flight fails the earlier one.
  std::string Start(const std::string& service, const std::string& method, const std::string& json,
                    Completion completion);

  // Closes the tables and completes every request still in flight with the
  // failure "Finalizing" (code 0); answers not yet delivered are dropped.
  void Shutdown();

  // What the tables hold, for diagnostics and tests.
  std::size_t InFlightCount() const;
  bool HasPendingAnswer(const std::string& key) const;

 private:
  struct InFlightRequest {
    std::string service;
    std::string method;
    Completion completion;
  };
  using InFlightTable = std::map<std::string, InFlightRequest, std::less<>>;

  void ReceiveAnswer(const std::string& key, const PluginServiceProxyResponse& response);
  void Fulfil();
  // Hands `answer` to a request already taken out of the in-flight table;
  // called with no lock held.
  void Complete(const std::string& key, InFlightRequest& request, const PluginServiceProxyResponse& answer);
  // Fails a request whose uuid the host gave again to a later one; called
  // with no lock held.
  void FailReplaced(const std::string& key, InFlightRequest& request);

  ServiceProxyHost& host_;
  const std::string& shortName_;

  // The module lock: requests in flight and answers not yet delivered, both
  // by request key; closed by Shutdown.
  mutable std::mutex mutex_;
  InFlightTable inFlight_;
  std::map<std::string, PluginServiceProxyResponse, std::less<>> answers_;
  bool closed_ = false;
};

}  // namespace Vexa
