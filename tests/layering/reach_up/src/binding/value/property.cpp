#include "vexa/binding/value/property.h"
#include "vexa/binding/conversion/converters.h"
#include "vexa/util/format.h"
