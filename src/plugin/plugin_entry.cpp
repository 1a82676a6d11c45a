#include "vexa/plugin/plugin_entry.h"

#include "vexa/log/fatal.h"
#include "vexa/plugin/host_builtins.h"
#include "vexa/plugin/memory_stats.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/plugin/recording/entry_hooks.h"
#include "vexa/plugin/recording/recording_switch.h"
#include "vexa/plugin/rest_module.h"
#include "vexa/util/format.h"
#include "vexa/util/identifier.h"

namespace Vexa {

void RunHandshake(AppModule& module, PluginHandshake& record, const char* shortName) {
  // The host's pre-release and build texts are not transmitted.
  const PluginApiVersion host{record.major, record.minor, record.patch, {}, {}};
  if (!IsCompatible(host, kPluginApiVersion)) RaiseFatal(kIncompatibleHostApiFatal);
  module.hostApiVersion_ = host;

  module.shortName_ = shortName;
  module.names_ = GetFullNameFromShortNameAndType(module.shortName_, kBackendPlugin);
  module.categoryPath_ = {"Plugins", "Plugin " + module.shortName_};
  module.typeNamePrefix_ = MakeIdentifier(module.shortName_);

  // The registry already holds the binding layer's built-ins (Reset when the
  // module was created); the host's come next, then the plug-in's own API.
  RegisterHostBuiltins(module.typeRegistry());
  module.RegisterApi();
  module.bindingTable_ = module.restModule_->BuildBindingTable(&module);

  module.pluginInterface_ = PluginInterface{&StartPlugin, &StopPlugin, &GetMemoryStats};
  // From here on the host's calls find the module (plugin/module_lifetime.h).
  LiveModules::Add(module);

  record.major = kPluginApiVersion.major;
  record.minor = kPluginApiVersion.minor;
  record.patch = kPluginApiVersion.patch;
  record.pluginInterface = &module.pluginInterface_;
  record.plugin = &module;
  record.shortName = module.shortName_.c_str();
  record.bindingTable = &module.bindingTable_;

  Recording::StartFromEnvironment({module.shortName_.c_str(), host.major, host.minor, host.patch});
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    Recording::RecordHandshake(*recorder, record, host.major, host.minor, host.patch);
}

namespace {

void MemoryStatsUnrecorded(AppModule* /*plugin*/, MemoryStats* stats) noexcept {
  if (stats != nullptr) AllocationCounters::Read(*stats);
}

}  // namespace

std::uint8_t VEXA_CDECL StartPlugin(AppModule* object, HostServices* offered) noexcept {
  // The body, inside this friend of the module; the recorded form runs it too.
  constexpr auto run = [](AppModule* plugin, HostServices* services) noexcept -> std::uint8_t {
    return GuardTruthEntry("StartPlugin", [plugin, services]() -> std::uint8_t {
      if (plugin == nullptr || services == nullptr) return 0;
      // Counted in like every host call, so that a stop from inside Start
      // leaves the object alive until Start has returned.
      const LiveModules::Call call = LiveModules::EnterModule(plugin);
      if (!call) return 0;
      AppModule& module = *plugin;
      module.hostServices_ = services;
      module.InstallHostLog(services->functions);
      module.userAgent_ = FormatMessage("VexaClient/%1 (%2)", ToString(module.hostApiVersion_), module.shortName_);
      module.moduleHandle_ = services->moduleHandle;
      module.serviceProxy_.SubscribeAnswers(module.events_);
      return module.Start() ? 1 : 0;
    });
  };
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedStart(*recorder, run, object, offered);
  return run(object, offered);
}

void VEXA_CDECL StopPlugin(AppModule* object) noexcept {
  constexpr auto run = [](AppModule* plugin) noexcept {
    if (plugin == nullptr) return;
    plugin->finalizing_.store(true);
    // The object goes away whatever its shutdown met.
    GuardVoidEntry("StopPlugin", [plugin] { plugin->Shutdown(); });
    // Destroyed now, or by the last host call still inside it.
    GuardVoidEntry("StopPlugin", [plugin] { LiveModules::Retire(plugin); });
  };
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedStop(*recorder, run, object);
  run(object);
}

void VEXA_CDECL GetMemoryStats(AppModule* plugin, MemoryStats* stats) noexcept {
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedMemoryStats(*recorder, &MemoryStatsUnrecorded, plugin, stats);
  MemoryStatsUnrecorded(plugin, stats);
}

}  // namespace Vexa
