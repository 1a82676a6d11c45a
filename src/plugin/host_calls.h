// What each part of a module needs of its host, one small interface per part.
//
// The parts of AppModule (the event table, the service-proxy requests, the
// timer table, the awaiting) reach the host only through these, so each sees
// the few calls it makes and nothing else of the module. AppModule implements
// them all by forwarding to its virtual host operations (plugin/module_host.h),
// so a plug-in or a test that overrides one of those still sees every call.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/abi/host_table.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"

namespace Vexa {

// Subscriptions and events. The module's handle goes with every call, and the
// module itself is the context the host hands back to the delivery.
class EventHost {
 public:
  virtual void Subscribe(const char* eventName, HostEventCallback callback, std::uint32_t flags) = 0;
  virtual void Unsubscribe(const char* eventName) = 0;
  virtual void SendEvent(HostEvent* event) = 0;

 protected:
  ~EventHost() = default;
};

// Handing the thread back to the host. The host may keep `label`'s text
// until the matching EndWait: the caller keeps it alive that long.
class WaitHost {
 public:
  virtual void BeginWait(const std::string& label) = 0;
  virtual void Yield() = 0;
  virtual void EndWait() = 0;

 protected:
  ~WaitHost() = default;
};

// One-shot timers: the host calls `callback` with `record` after
// `delaySeconds`.
class TimerHost {
 public:
  virtual void ScheduleCallback(const char* name, HostTimerCallback callback, void* record, double delaySeconds) = 0;

 protected:
  ~TimerHost() = default;
};

// The start of a service-proxy request: the host's uuid for calling `method`
// of `service` with the JSON `payload`, or the REST call's failure.
class ServiceProxyHost {
 public:
  virtual MaybeType<Failure, std::string> RequestUuid(const std::string& service, const std::string& method,
                                                      const std::string& payload) = 0;

 protected:
  ~ServiceProxyHost() = default;
};

}  // namespace Vexa
