#include "plugin/app_module.h"
#include "util/format.h"
