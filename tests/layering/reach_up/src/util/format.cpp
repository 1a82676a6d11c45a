#include "util/format.h"
#include "plugin/app_module.h"
