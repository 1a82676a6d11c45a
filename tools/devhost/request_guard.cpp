#include "tools/devhost/request_guard.h"

#include <algorithm>
#include <cctype>

namespace Vexa::Devhost {

namespace {

constexpr std::string_view kLoopbackNames[] = {"127.0.0.1", "localhost", "[::1]"};

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "name:port" split at the port's colon; a bracketed IPv6 address keeps its
// colons. The port is empty when none is given.
std::pair<std::string_view, std::string_view> SplitPort(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  const std::size_t bracket = authority.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return {authority, {}};
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

std::string Quoted(const std::optional<std::string_view>& value) {
  return value ? "\"" + std::string(*value) + "\"" : std::string("none");
}

}  // namespace

bool RequestGuard::IsLoopback(std::string_view name, std::string_view portText) const {
  // A browser leaves out the port only when it is the scheme's default.
  const bool samePort = portText == std::to_string(port) || (portText.empty() && port == 80);
  return samePort && std::any_of(std::begin(kLoopbackNames), std::end(kLoopbackNames),
                                 [&](std::string_view loopback) { return SameText(name, loopback); });
}

bool RequestGuard::IsAllowed(std::string_view name, std::string_view portText) const {
  return std::any_of(allowedHosts.begin(), allowedHosts.end(), [&](const std::string& allowed) {
    const auto [allowedName, allowedPort] = SplitPort(allowed);
    return SameText(name, allowedName) && (allowedPort.empty() || allowedPort == portText);
  });
}

bool RequestGuard::IsOwnHost(std::string_view host) const {
  const auto [name, portText] = SplitPort(host);
  return IsLoopback(name, portText) || IsAllowed(name, portText);
}

bool RequestGuard::IsOwnOrigin(std::string_view origin) const {
  // An origin is scheme://host[:port] and nothing after; "null" and anything
  // else not of that form is foreign.
  const std::size_t separator = origin.find("://");
  if (separator == std::string_view::npos) return false;
  const std::string_view scheme = origin.substr(0, separator);
  const std::string_view authority = origin.substr(separator + 3);
  if (authority.empty() || authority.find('/') != std::string_view::npos) return false;
  const auto [name, portText] = SplitPort(authority);
  // The host serves plain HTTP itself; an allowed name may sit behind a
  // proxy that speaks HTTPS.
  if (SameText(scheme, "http") && IsLoopback(name, portText)) return true;
  return (SameText(scheme, "http") || SameText(scheme, "https")) && IsAllowed(name, portText);
}

std::optional<HttpReply> RequestGuard::Check(std::string_view method, const std::optional<std::string_view>& host,
                                             const std::optional<std::string_view>& origin, bool upgrade) const {
  const std::string ownPort = std::to_string(port);
  if (!host || !IsOwnHost(*host))
    return ErrorReply(403, "Refused: the Host " + Quoted(host) +
                               " is not this host; it serves only requests to 127.0.0.1:" + ownPort +
                               ", localhost:" + ownPort + " or [::1]:" + ownPort + " (--allow-host NAME adds a name)");
  const bool acts = upgrade || (method != "GET" && method != "HEAD");
  if (acts && origin && !IsOwnOrigin(*origin))
    return ErrorReply(403, "Refused: a request from another site (Origin " + Quoted(origin) +
                               "); only the host's own pages (http://127.0.0.1:" + ownPort +
                               ") may change things or open /events (--allow-host NAME adds a name)");
  return std::nullopt;
}

}  // namespace Vexa::Devhost
