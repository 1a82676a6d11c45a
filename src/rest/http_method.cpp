#include "rest/http_method.h"

namespace Vexa {

const char* MethodText(std::int32_t code) noexcept {
  switch (code) {
    case 1:
      return "DELETE";
    case 2:
      return "GET";
    case 3:
      return "HEAD";
    case 4:
      return "OPTIONS";
    case 5:
      return "PATCH";
    case 6:
      return "POST";
    case 7:
      return "PUT";
    default:
      return "";
  }
}

}  // namespace Vexa
