// A tool beside src/ that links only the binding value layer but includes the
// plug-in runtime.
#include "binding/value/property.h"
#include "plugin/app_module.h"
