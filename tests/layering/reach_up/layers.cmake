# A two-layer tree in which the bottom layer reaches up.
set(VEXA_LAYERS "util;plugin")
set(VEXA_LAYER_SEES_util "util")
set(VEXA_LAYER_SEES_plugin "plugin;util")
