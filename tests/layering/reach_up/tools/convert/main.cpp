// A tool beside src/ that links only the binding value layer but includes the
// plug-in runtime.
#include "vexa/binding/value/property.h"
#include "vexa/plugin/app_module.h"
