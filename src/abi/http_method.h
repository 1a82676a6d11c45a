// The HTTP method codes of the REST records: RestRequestRecord::method in
// both directions and the method of a function entry in the binding table.
//
//   request.method = MethodCode(HttpMethod::Post);   // 6
//   NormalizedMethodCode(42);                        // 0: counts as no method
//
// Code 8 names a method by a text that travels beside it (methodText).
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

// The code a record carries for `method`.
constexpr std::int32_t MethodCode(HttpMethod method) noexcept { return static_cast<std::int32_t>(method); }

// Codes 1 to 8 unchanged, any other as 0: how a record's code is read.
constexpr std::int32_t NormalizedMethodCode(std::int32_t code) noexcept {
  return code >= MethodCode(HttpMethod::Delete) && code <= MethodCode(HttpMethod::Other) ? code : 0;
}

}  // namespace Vexa
