// The library's one exported symbol, load_qel_account_verification.
#include "vexa/avs/avs_plugin.h"
#include "vexa/plugin/plugin_entry.h"

VEXA_PLUGIN(Vexa::Client::AVS::AVSPlugin)
