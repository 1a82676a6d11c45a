// The runtime's debug trace: printf-style calls whose sink writes nothing.
//
//   DebugTrace("%s: Handling event %s", shortName, eventName);
//
// The calls mark the places worth tracing and keep their texts checked by
// the compiler; no log line results and the arguments are not formatted.
#pragma once

#include "vexa/log/log.h"

namespace Vexa {

inline void DebugTrace(const char* /*format*/, ...) VEXA_PRINTF_FORMAT(1, 2);
inline void DebugTrace(const char* /*format*/, ...) {}

}  // namespace Vexa
