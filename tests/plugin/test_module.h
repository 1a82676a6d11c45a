// A plug-in for the runtime's in-process tests: an AppModule with routes of
// every kind, a typed resource watcher and routes that wait for the service
// proxy, started by the stand-in host through TestModuleEntry.
//
//   Host::PluginHost host;
//   host.Attach(&TestModuleEntry);
//   host.Handshake({18, 0, 0});
//   host.Start();
//   TestModule& module = TestModule::Of(host);
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/abi/handshake.h"
#include "vexa/host/plugin_host.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/host_types.h"

namespace Vexa::RuntimeTest {

struct EchoMessage {
  std::string text;
  std::int32_t count = 0;
};

// What the proxy routes send to the service and get back.
struct ProxyRequest {
  std::int32_t id = 0;
  std::string note;
};
struct ProxyAnswer {
  std::int32_t id = 0;
  std::string echo;
};

// The watched resource.
struct Settings {
  std::string name;
  std::int32_t level = 0;
};

inline constexpr const char* kTestShortName = "runtime-test";
inline constexpr const char* kSettingsPath = "/test-host/v1/settings";
inline constexpr const char* kProxyService = "test.service";
inline constexpr const char* kProxyMethod = "echo";

// One delivery to the settings watcher.
struct SettingsSeen {
  std::string uri;
  PluginResourceEventType type = PluginResourceEventType::Create;
  Settings value;
};

class TestModule : public AppModule {
 public:
  // The function names the routes are registered under.
  static constexpr const char* kItemById = "GetTestV1ItemsById";
  static constexpr const char* kSearch = "GetTestV1SearchByScope";
  static constexpr const char* kWhoAmI = "GetTestV1Whoami";
  static constexpr const char* kEcho = "PostTestV1Echo";
  static constexpr const char* kDirect = "PostTestV1Direct";
  static constexpr const char* kProxy = "PostTestV1Proxy";
  static constexpr const char* kLater = "PostTestV1Later";
  static constexpr const char* kProxyLater = "PostTestV1ProxyLater";
  static constexpr const char* kPurge = "TestV1Cache";

  void RegisterApi() override;
  bool Start() override;

  // The module a started host runs.
  static TestModule& Of(Host::PluginHost& host) { return *static_cast<TestModule*>(host.handshake().plugin); }

  std::vector<SettingsSeen> SettingsDeliveries() const;
  // Names of the timers that ran, in order.
  std::vector<std::string> TimersRun() const;
  // What the callbacks of CallServiceProxy were handed: the answer's echo, or
  // the failure's message.
  std::vector<std::string> ProxyCallbacks() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SettingsSeen> settings_;
  std::vector<std::string> timersRun_;
  std::vector<std::string> proxyCallbacks_;
};

// The entry point the host attaches to: creates a TestModule and runs the
// handshake with it, as a plug-in library's exported entry does.
void VEXA_CDECL TestModuleEntry(PluginHandshake* record);

}  // namespace Vexa::RuntimeTest
