/*
 * Maps a method code to its upper-case name through a switch over HttpMethod; every other code,
 * Other among them, gets the empty text.
 */
#include "vexa/rest/http_method.h"

namespace Vexa {

const char* MethodText(std::int32_t code) noexcept {
  switch (static_cast<HttpMethod>(code)) {
    case HttpMethod::Delete:
      return "DELETE";
    case HttpMethod::Get:
      return "GET";
    case HttpMethod::Head:
      return "HEAD";
    case HttpMethod::Options:
      return "OPTIONS";
    case HttpMethod::Patch:
      return "PATCH";
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Put:
      return "PUT";
    default:
      return "";
  }
}

}  // namespace Vexa
