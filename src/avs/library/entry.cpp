// The library's one exported symbol.
#include "abi/calling_convention.h"
#include "abi/handshake.h"
#include "avs/avs_plugin.h"
#include "plugin/plugin_entry.h"

extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL load_qel_account_verification(Vexa::PluginHandshake* record);

extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL load_qel_account_verification(Vexa::PluginHandshake* record) {
  if (record == nullptr) return;
  Vexa::Client::AVS::AVSPlugin* plugin = nullptr;
  try {
    plugin = Vexa::CreateModule<Vexa::Client::AVS::AVSPlugin>();
    Vexa::RunHandshake(*plugin, *record, Vexa::Client::AVS::kShortName);
  } catch (...) {
    // The host reads the outcome from the record, which a handshake that threw
    // has not written; the half-built object must not outlive it.
    if (plugin != nullptr) Vexa::StopPlugin(plugin);
  }
}
