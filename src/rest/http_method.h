// The texts of the HTTP method codes (abi/http_method.h).
//
//   MethodText(HttpMethod::Get);   // "GET"
//   MethodText(8);                 // "": code 8 travels with its own text
#pragma once

#include <cstdint>

#include "vexa/abi/http_method.h"

namespace Vexa {

// "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT" for codes 1 to 7;
// "" for any other code.
const char* MethodText(std::int32_t code) noexcept;
inline const char* MethodText(HttpMethod method) noexcept { return MethodText(MethodCode(method)); }

}  // namespace Vexa
