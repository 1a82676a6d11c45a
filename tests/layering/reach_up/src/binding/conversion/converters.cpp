#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/value/property.h"
