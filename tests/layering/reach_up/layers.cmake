# A small tree in which lower layers reach up: the bottom layer includes the
# top one, and the lowest part of a layer made of parts includes the highest
# part. The other includes stay within what each links.
set(VEXA_LAYERS "util;binding/value;binding/conversion;plugin")
set(VEXA_LAYER_SEES_util "util")
set(VEXA_LAYER_SEES_binding/value "binding/value;util")
set(VEXA_LAYER_SEES_binding/conversion "binding/conversion;binding/value;util")
set(VEXA_LAYER_SEES_plugin "plugin;binding/conversion;binding/value;util")
