#include "vexa/log/entry_guard.h"

#include "vexa/log/log.h"

namespace Vexa {

void LogEscapedException(const char* entry, const char* text) noexcept {
  // Log itself never throws: a line it cannot deliver is lost.
  Log(kLogError, kCategoryDbg, "Exception caught at the host boundary in %s: %s", entry != nullptr ? entry : "",
      text != nullptr ? text : "");
}

}  // namespace Vexa
