// The library's one exported symbol.
#include "vexa/abi/calling_convention.h"
#include "vexa/abi/handshake.h"
#include "vexa/avs/avs_plugin.h"
#include "vexa/plugin/plugin_entry.h"

extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL load_qel_account_verification(Vexa::PluginHandshake* record);

extern "C" VEXA_PLUGIN_EXPORT void VEXA_CDECL load_qel_account_verification(Vexa::PluginHandshake* record) {
  Vexa::LoadModule<Vexa::Client::AVS::AVSPlugin>(record, Vexa::Client::AVS::kShortName);
}
