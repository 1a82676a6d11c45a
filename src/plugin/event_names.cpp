/*
 * Builds a resource path's host event name by joining "OnJsonApiEvent" with its first few
 * non-empty segments, so deeper paths share their prefix's name.
 */
#include "vexa/plugin/event_names.h"

#include <cstddef>

namespace Vexa {

std::string JsonApiEventName(std::string_view path) {
  std::string name = "OnJsonApiEvent";
  std::size_t kept = 0;
  std::size_t limit = 3;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty()) {
      // Empty segments from doubled or trailing slashes are skipped: "//a//b/" gives
      // "OnJsonApiEvent_a_b".
      if (kept == 0 && segment == "qel-platform-config") limit = 5;
      if (kept == limit) break;
      name += '_';
      name += segment;
      ++kept;
    }
    start = end + 1;
  }
  return name;
}

}  // namespace Vexa
