// Who may drive the development host: only the local user.
//
// A server on 127.0.0.1 is reachable from every page the user's browser
// opens. Two rules keep other sites out:
//  - Host: a request is served only when its Host names the address the host
//    listens on (127.0.0.1:PORT, localhost:PORT, [::1]:PORT) or a name the user
//    allowed; a page whose own name was made to resolve to 127.0.0.1 (DNS
//    rebinding) sends its own name and is refused.
//  - Origin: a WebSocket upgrade, and any request that is not GET or HEAD,
//    carrying an Origin other than the host's own is refused; a browser sends
//    such requests from any page without asking (a no-cors POST, a WebSocket),
//    and reads nothing of the answer, but the request itself would act.
// Both refusals are 403 with a JSON message naming the rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devhost/router.h"

namespace Vexa::Devhost {

struct RequestGuard {
  std::uint16_t port = 0;
  // Names added with --allow-host: "name" accepts that name with any port or
  // none, "name:port" only that port.
  std::vector<std::string> allowedHosts;

  // The refusal for a request, or none when it may be served. host and origin
  // are the headers' values, none when absent.
  std::optional<HttpReply> Check(std::string_view method, const std::optional<std::string_view>& host,
                                 const std::optional<std::string_view>& origin, bool upgrade) const;

  // True when a Host header's value names this host.
  bool IsOwnHost(std::string_view host) const;
  // True when an Origin header's value is one of this host's own pages.
  bool IsOwnOrigin(std::string_view origin) const;

 private:
  bool IsLoopback(std::string_view name, std::string_view portText) const;
  bool IsAllowed(std::string_view name, std::string_view portText) const;
};

}  // namespace Vexa::Devhost
