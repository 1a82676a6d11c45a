/*
 * Implements each host interface by forwarding to the matching host operation of the module it
 * wraps, adding the module's handle where that operation takes one.
 */
#include "vexa/plugin/module_host.h"

#include "vexa/plugin/app_module.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {

void ModuleHost::Subscribe(const char* eventName, HostEventCallback callback, std::uint32_t flags) {
  // The module itself is passed as the subscription's context, so the host's deliveries for this
  // event carry the module back.
  module_.HostSubscribe(eventName, module_.moduleHandle(), callback, &module_, flags);
}

void ModuleHost::Unsubscribe(const char* eventName) { module_.HostUnsubscribe(eventName, module_.moduleHandle()); }

void ModuleHost::SendEvent(HostEvent* event) { module_.HostSendEvent(event); }

void ModuleHost::BeginWait(const std::string& label) { module_.HostBeginWait(label, 0); }

void ModuleHost::Yield() { module_.HostYield(); }

void ModuleHost::EndWait() { module_.HostEndWait(); }

void ModuleHost::ScheduleCallback(const char* name, HostTimerCallback callback, void* record, double delaySeconds) {
  module_.HostScheduleCallback(name, callback, record, delaySeconds, 0);
}

MaybeType<Failure, std::string> ModuleHost::RequestUuid(const std::string& service, const std::string& method,
                                                        const std::string& payload) {
  // A POST to the service-proxy route, with the module handle after service and method; the result
  // is either the answer's text or a Failure.
  return module_.Request<std::string>(HttpMethod::Post, RuntimeMessages::kServiceProxyRoute, service, method,
                                      module_.moduleHandle(), payload);
}

}  // namespace Vexa
