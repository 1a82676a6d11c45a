// The names a plug-in is known by.
//
//   GetFullNameFromShortNameAndType("qel-account-verification", kBackendPlugin).fullName
//     == "tmk-be-qel-account-verification"
#pragma once

#include <string>

namespace Vexa {

// A plug-in kind: its name and a second text that both predefined kinds leave
// empty.
struct PluginKind {
  std::string name;
  std::string extra;
};

extern const PluginKind kBackendPlugin;   // "backend"
extern const PluginKind kFrontendPlugin;  // "frontend"

// The naming record, in the host's order.
struct PluginNames {
  std::string fullName;
  std::string shortName;
  std::string kindName;
  std::string kindExtra;
};

// The full name is "tmk-be-" (kind "backend"), "tmk-fe-" (kind "frontend") or,
// for any other kind name (compared exactly, so "Backend" is unknown),
// "tmk-xx-" followed by the short name. An unknown kind is logged as an error.
PluginNames GetFullNameFromShortNameAndType(const std::string& shortName, const PluginKind& kind);

}  // namespace Vexa
