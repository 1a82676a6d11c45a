#include "vexa/util/format.h"
#include "vexa/plugin/app_module.h"
