// AppModule: the base class of a plug-in object.
//
// The entry point creates one object of a class derived from AppModule and runs
// the handshake with it (plugin/plugin_entry.h). The host then starts it with
// its HostServices; from then on every call into the host goes through the
// forwarding operations below, and every host call into the plug-in arrives
// through the PluginInterface or a callback that carries the module.
//
// The virtual operations keep a fixed slot order; derived plug-ins override
// RegisterApi and Start and append their own slots after Start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/handshake.h"
#include "log/log.h"
#include "plugin/plugin_api_version.h"
#include "plugin/plugin_names.h"

namespace Vexa {

class LogTarget;
class RestModule;
class TypeRegistry;

class AppModule {
 public:
  // Receives a host event addressed to a name the module subscribed to.
  using EventHandler = std::function<void(const HostEvent& event)>;

  // Creates the module's REST module with its type registry, Reset at once.
  AppModule();
  AppModule(const AppModule&) = delete;
  AppModule& operator=(const AppModule&) = delete;

  // Slot 0. Counts one subscriber of the event name of a resource path (a text
  // without "/" is taken as the event name itself); the first one installs the
  // resource handler and subscribes with the host.
  virtual void Subscribe(const std::string& pathOrEventName);
  // Slot 1. Drops one subscriber; the last one unsubscribes from the host and
  // removes the handler. Unknown names are ignored.
  virtual void Unsubscribe(const std::string& pathOrEventName);
  // Slot 2. Leaves the process's logger as StartPlugin found it.
  virtual ~AppModule();
  // Slot 3. Unsubscribes every event name subscribed with the host, then
  // clears the handler tables.
  virtual void Shutdown();

  // Slots 4 to 12: forward to host function table entries 0 to 8. Before
  // StartPlugin (no host table yet) they do nothing.
  virtual void HostRequest(RestResponseRecord* response, RestRequestRecord* request);
  virtual void HostCall1(std::uint32_t first, std::uint32_t second);
  virtual void HostSendEvent(HostEvent* event);
  virtual void HostSubscribe(const char* eventName, std::uint32_t moduleHandle, HostEventCallback callback,
                             void* context, std::uint32_t flags);
  virtual void HostUnsubscribe(const char* eventName, std::uint32_t moduleHandle);
  virtual void HostScheduleCallback(const char* name, HostTimerCallback callback, void* context, double delaySeconds,
                                    std::uint32_t zero);
  virtual void HostYield();
  virtual void HostBeginWait(const std::string& label, std::uint32_t flag);
  virtual void HostEndWait();

  // Slot 13. Registers the plug-in's API types and routes; nothing here.
  virtual void RegisterApi();
  // Slot 14. The result of StartPlugin; true here.
  virtual bool Start();

  // Stores handler for eventName (replacing an earlier one) and subscribes with
  // the host, the module as context.
  void AddEventHandler(const std::string& eventName, EventHandler handler, std::uint32_t flags);

  // The registry the module's types, events and functions are registered in.
  TypeRegistry& typeRegistry();
  const TypeRegistry& typeRegistry() const;
  RestModule& restModule() { return *restModule_; }
  // The binding table handed to the host: all zero until the handshake built it.
  const BindingTableSummary& bindingTable() const { return bindingTable_; }

  const PluginApiVersion& hostApiVersion() const { return hostApiVersion_; }
  const PluginNames& names() const { return names_; }
  const std::string& typeNamePrefix() const { return typeNamePrefix_; }
  const std::vector<std::string>& categoryPath() const { return categoryPath_; }
  const std::string& shortName() const { return shortName_; }
  const std::string& userAgent() const { return userAgent_; }
  std::uint32_t moduleHandle() const { return moduleHandle_; }
  HostServices* hostServices() const { return hostServices_; }
  bool finalizing() const { return finalizing_.load(); }
  // Subscribers counted for an event name (0 when none).
  std::uint32_t SubscriptionCount(const std::string& eventName) const;

 private:
  friend void RunHandshake(AppModule& module, PluginHandshake& record, const char* shortName);
  friend std::uint8_t VEXA_CDECL StartPlugin(AppModule* plugin, HostServices* services) noexcept;
  friend void VEXA_CDECL StopPlugin(AppModule* plugin) noexcept;

  struct HandlerRecord {
    EventHandler call;
  };

  // The module's own table of the host, or null before start.
  HostFunctionTable* HostTable() const;
  // Hands the event to the handler registered for its name; unknown names and
  // malformed records are dropped, and what a handler throws is logged and
  // goes no further.
  static void VEXA_CDECL DeliverResourceEvent(HostEvent* event) noexcept;
  static void VEXA_CDECL DeliverServiceProxyEvent(HostEvent* event) noexcept;
  void Deliver(const HostEvent& event);
  // Makes the host the only receiver of the process's log lines, unless a
  // host log target is registered already (by this module or another one).
  void InstallHostLog(HostFunctionTable* host);
  // Undoes InstallHostLog: the module's target goes (no host call is made
  // through it once this returns), and the logger's filter and built-in
  // targets are put back. Nothing when this module installed nothing.
  void RemoveHostLog();

  PluginApiVersion hostApiVersion_;
  PluginNames names_;
  std::string typeNamePrefix_;
  std::vector<std::string> categoryPath_;
  HostServices* hostServices_ = nullptr;
  PluginInterface pluginInterface_{};
  // Owns the registry and the records the binding table points to.
  std::unique_ptr<RestModule> restModule_;
  BindingTableSummary bindingTable_{};
  std::uint32_t moduleHandle_ = 0;
  std::string shortName_;
  std::string userAgent_;
  std::unique_ptr<LogTarget> logTarget_;
  // The logger as InstallHostLog found it; set while the module holds a
  // reference on the logger.
  std::optional<LoggerSettings> loggerBeforeStart_;
  std::atomic<bool> finalizing_{false};

  // Not locked: set up during start, torn down in Shutdown.
  std::map<std::string, std::uint32_t> subscriptionCounts_;
  std::map<std::string, std::shared_ptr<HandlerRecord>> eventHandlers_;
};

}  // namespace Vexa
