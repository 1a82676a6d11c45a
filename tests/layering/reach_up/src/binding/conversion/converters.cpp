#include "binding/conversion/converters.h"
#include "binding/value/property.h"
