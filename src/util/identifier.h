// The identifier form of a name: how a plug-in's short name becomes its type
// name prefix and how a route's method and path become its function's name.
//
//   MakeIdentifier("qel-account-verification");  // "QelAccountVerification"
//   MakeIdentifier("/v1/is-verified");            // "V1IsVerified"
#pragma once

#include <string>
#include <string_view>

namespace Vexa {

// Drops the separators '!', '+', '-', '.', '/' and '_', and upper-cases (ASCII
// only, whatever the locale) the first character and every character that
// follows a separator. Other bytes pass through unchanged.
inline std::string MakeIdentifier(std::string_view name) {
  std::string identifier;
  identifier.reserve(name.size());
  bool upperNext = true;
  for (char c : name) {
    if (c == '!' || c == '+' || c == '-' || c == '.' || c == '/' || c == '_') {
      upperNext = true;
      continue;
    }
    if (upperNext && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    identifier.push_back(c);
    upperNext = false;
  }
  return identifier;
}

}  // namespace Vexa
