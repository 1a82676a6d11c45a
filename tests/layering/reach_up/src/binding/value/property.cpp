#include "binding/value/property.h"
#include "binding/conversion/converters.h"
#include "util/format.h"
