// A plug-in built twice from this file, each build answering its own name
// (VEXA_RELOAD_PROBE_BUILD): a host that loads the file again after a rebuild
// shows which build it runs.
//
//   GET /reload-probe/v1/build   "one" or "two"
#include <string>

#include "vexa/binding/types/type_registry.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/plugin_entry.h"
#include "vexa/rest/route_registration.h"

namespace Vexa::ReloadProbe {

class ProbePlugin : public AppModule {
 public:
  void RegisterApi() override {
    RegisterRoute(
        typeRegistry(), HttpMethod::Get, "/reload-probe/v1/build",
        [] { return RemotingTypedResult<std::string>(std::string(VEXA_RELOAD_PROBE_BUILD)); }, categoryPath());
  }
  bool Start() override { return true; }
};

}  // namespace Vexa::ReloadProbe

VEXA_PLUGIN(Vexa::ReloadProbe::ProbePlugin)
