// HTTP method codes, shared by the records of REST calls in both directions.
//
//   MethodText(2);                 // "GET"
//   MethodText(8);                 // "": code 8 travels with its own text
//   NormalizedMethodCode(42);      // 0
#pragma once

#include <cstdint>

namespace Vexa {

enum class HttpMethod : std::int32_t {
  None = 0,  // any method
  Delete = 1,
  Get = 2,
  Head = 3,
  Options = 4,
  Patch = 5,
  Post = 6,
  Put = 7,
  Other = 8,  // named by a method text that travels beside the code
};

// "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT" for codes 1 to 7;
// "" for any other code.
const char* MethodText(std::int32_t code) noexcept;
inline const char* MethodText(HttpMethod method) noexcept { return MethodText(static_cast<std::int32_t>(method)); }

// Codes 1 to 8 unchanged, any other as 0.
constexpr std::int32_t NormalizedMethodCode(std::int32_t code) noexcept { return code >= 1 && code <= 8 ? code : 0; }

}  // namespace Vexa
