// Host event names of resource paths.
//
//   JsonApiEventName("/qel-login/v1/session")  // "OnJsonApiEvent_qel-login_v1_session"
#pragma once

#include <string>
#include <string_view>

namespace Vexa {

// "OnJsonApiEvent" joined by "_" with the path's first three non-empty
// segments (five when the first is "qel-platform-config"); deeper paths share
// the name of their prefix.
std::string JsonApiEventName(std::string_view path);

}  // namespace Vexa
