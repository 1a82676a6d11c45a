# A small tree in which lower layers reach up: the bottom layer includes the
# top one, the lowest part of a layer made of parts includes the highest part,
# and a tool beside src/ includes a layer it does not link. The other includes
# stay within what each links.
set(VEXA_LAYERS "util;binding/value;binding/conversion;plugin;tools/convert")
set(VEXA_LAYER_SEES_util "util")
set(VEXA_LAYER_SEES_binding/value "binding/value;util")
set(VEXA_LAYER_SEES_binding/conversion "binding/conversion;binding/value;util")
set(VEXA_LAYER_SEES_plugin "plugin;binding/conversion;binding/value;util")
set(VEXA_LAYER_SEES_tools/convert "tools/convert;binding/value;util")
set(VEXA_LAYER_DIR_tools/convert "${CMAKE_CURRENT_LIST_DIR}/tools/convert")
