#include "vexa/plugin/app_module.h"
#include "vexa/util/format.h"
