#include "vexa/plugin/app_module.h"

#include <utility>

#include "vexa/binding/types/type_registry.h"
#include "vexa/log/log_target.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/plugin/plugin_log_target.h"
#include "vexa/plugin/rest_module.h"

namespace Vexa {
namespace {

constexpr const char* kPluginLogTargetName = "PluginLogTarget";
constexpr const char* kHostLogFormat = "#D| #L| #G| #M";

}  // namespace

AppModule::AppModule()
    : restModule_(std::make_unique<RestModule>()),
      host_(*this),
      events_(host_, restModule_->registry(), shortName_, finalizing_),
      serviceProxy_(host_, shortName_),
      timers_(host_, *this) {}

AppModule::~AppModule() {
  // However the object goes, no host call finds it from here on.
  LiveModules::Forget(this);
  RemoveHostLog();
}

void AppModule::InstallHostLog(HostFunctionTable* host) {
  if (Logger::FindTarget(kPluginLogTargetName) != nullptr) return;
  // A module that installed before (and whose target was taken out since)
  // keeps what it saw the first time.
  if (!loggerBeforeStart_) {
    loggerBeforeStart_ = Logger::SaveSettings();
    Logger::AddRef();
  }
  Logger::UnregisterTarget(Logger::StdErrTarget());
  Logger::UnregisterTarget(Logger::StdOutTarget());
  Logger::UnregisterTarget(Logger::DebuggerTarget());
  Logger::SetMinimumLevel(kLogOkay);
  Logger::SetExcludedCategories(kCategoryXtr);
  logTarget_ = std::make_unique<PluginLogTarget>(host);
  logTarget_->Configure(Logger::MinimumLevel(), 0, 0, kHostLogFormat);
}

void AppModule::RemoveHostLog() {
  // Gone from the logger (and idle) before anything else changes, so the
  // host's entry is not called again once this returns.
  if (logTarget_) logTarget_->Unregister();
  if (loggerBeforeStart_) {
    Logger::RestoreSettings(*loggerBeforeStart_);
    loggerBeforeStart_.reset();
    Logger::Release();
  }
  logTarget_.reset();
}

TypeRegistry& AppModule::typeRegistry() { return restModule_->registry(); }

const TypeRegistry& AppModule::typeRegistry() const { return restModule_->registry(); }

HostFunctionTable* AppModule::HostTable() const {
  return hostServices_ != nullptr ? hostServices_->functions : nullptr;
}

void AppModule::Shutdown() {
  // Finalizing from here on, also when Shutdown is called without StopPlugin:
  // what shutdown completes sends nothing to the host. The host first stops
  // delivering events, then every request still in flight hears
  // "Finalizing", then no timer is left to run.
  finalizing_.store(true);
  events_.Shutdown();
  serviceProxy_.Shutdown();
  timers_.Shutdown();
}

void AppModule::Subscribe(const std::string& path) { events_.Subscribe(path); }

void AppModule::Unsubscribe(const std::string& path) { events_.Unsubscribe(path); }

void AppModule::HostRequest(RestResponseRecord* response, RestRequestRecord* request) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->request != nullptr)
    table->request(table, response, request);
}

void AppModule::HostCall1(std::uint32_t hostWord0, std::uint32_t hostWord1) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->call1 != nullptr)
    table->call1(table, hostWord0, hostWord1);
}

void AppModule::HostSendEvent(HostEvent* event) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->sendEvent != nullptr)
    table->sendEvent(table, event);
}

void AppModule::HostSubscribe(const char* eventName, std::uint32_t moduleHandle, HostEventCallback callback,
                              void* context, std::uint32_t flags) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->subscribe != nullptr)
    table->subscribe(table, eventName, moduleHandle, callback, context, flags);
}

void AppModule::HostUnsubscribe(const char* eventName, std::uint32_t moduleHandle) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->unsubscribe != nullptr)
    table->unsubscribe(table, eventName, moduleHandle);
}

void AppModule::HostScheduleCallback(const char* name, HostTimerCallback callback, void* context, double delaySeconds,
                                     std::uint32_t zero) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->scheduleCallback != nullptr)
    table->scheduleCallback(table, name, callback, context, delaySeconds, zero);
}

void AppModule::HostYield() {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->yield != nullptr) table->yield(table);
}

void AppModule::HostBeginWait(const std::string& label, std::uint32_t flag) {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->beginWait != nullptr)
    table->beginWait(table, label.c_str(), flag);
}

void AppModule::HostEndWait() {
  if (HostFunctionTable* table = HostTable(); table != nullptr && table->endWait != nullptr) table->endWait(table);
}

void AppModule::RegisterApi() {}

bool AppModule::Start() { return true; }

}  // namespace Vexa
