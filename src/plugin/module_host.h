// The host as a module's parts see it: one object that implements each part's
// interface (plugin/host_calls.h) by calling the module's virtual host
// operations, with the module's handle and the module itself as the context
// of its subscriptions.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/plugin/host_calls.h"

namespace Vexa {

class AppModule;

class ModuleHost final : public EventHost, public WaitHost, public TimerHost, public ServiceProxyHost {
 public:
  explicit ModuleHost(AppModule& module) noexcept : module_(module) {}
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  void Subscribe(const char* eventName, HostEventCallback callback, std::uint32_t flags) override;
  void Unsubscribe(const char* eventName) override;
  void SendEvent(HostEvent* event) override;

  void BeginWait(const std::string& label) override;
  void Yield() override;
  void EndWait() override;

  void ScheduleCallback(const char* name, HostTimerCallback callback, void* record, double delaySeconds) override;

  MaybeType<Failure, std::string> RequestUuid(const std::string& service, const std::string& method,
                                              const std::string& payload) override;

 private:
  AppModule& module_;
};

}  // namespace Vexa
