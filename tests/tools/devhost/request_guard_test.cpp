// The Host and Origin rules on their own: which requests other sites could
// make are refused, and which the user's own page and tools make pass.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/devhost/request_guard.h"

namespace Vexa::Devhost {
namespace {

TEST(DevhostRequestGuard, ServesOnlyItsOwnHostAndOrigin) {
  RequestGuard guard;
  guard.port = 8080;
  guard.allowedHosts = {"devbox.lan", "tunnel.example:443"};
  struct Case {
    const char* method;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    bool upgrade;
    bool served;
  };
  const Case cases[] = {
      // The addresses the host listens on, as browsers and curl write them.
      {"GET", "127.0.0.1:8080", std::nullopt, false, true},
      {"GET", "LocalHost:8080", std::nullopt, false, true},
      {"GET", "[::1]:8080", std::nullopt, false, true},
      // A rebinding page sends its own name; other ports are other servers.
      {"GET", "evil.example:8080", std::nullopt, false, false},
      {"GET", "evil.example", std::nullopt, false, false},
      {"GET", "127.0.0.1", std::nullopt, false, false},
      {"GET", "127.0.0.1:80", std::nullopt, false, false},
      {"GET", "localhost.evil.example:8080", std::nullopt, false, false},
      {"GET", "", std::nullopt, false, false},
      {"GET", std::nullopt, std::nullopt, false, false},
      // Allowed names: any port unless one is given.
      {"GET", "devbox.lan:8080", std::nullopt, false, true},
      {"GET", "DEVBOX.lan", std::nullopt, false, true},
      {"GET", "tunnel.example:443", std::nullopt, false, true},
      {"GET", "tunnel.example:8080", std::nullopt, false, false},
      // Reading is left to the browser's own rules; acting is not.
      {"GET", "127.0.0.1:8080", "http://evil.example", false, true},
      {"HEAD", "127.0.0.1:8080", "http://evil.example", false, true},
      {"POST", "127.0.0.1:8080", "http://evil.example", false, false},
      {"PUT", "127.0.0.1:8080", "null", false, false},
      {"DELETE", "127.0.0.1:8080", "http://127.0.0.1:9090", false, false},
      {"OPTIONS", "127.0.0.1:8080", "http://evil.example", false, false},
      {"POST", "127.0.0.1:8080", "https://127.0.0.1:8080", false, false},
      {"POST", "127.0.0.1:8080", "http://127.0.0.1:8080/", false, false},
      {"GET", "127.0.0.1:8080", "http://evil.example", true, false},
      // The page itself, from whichever loopback name it was opened.
      {"POST", "127.0.0.1:8080", "http://127.0.0.1:8080", false, true},
      {"POST", "localhost:8080", "http://localhost:8080", false, true},
      {"PUT", "127.0.0.1:8080", "http://[::1]:8080", false, true},
      {"GET", "127.0.0.1:8080", "http://localhost:8080", true, true},
      {"POST", "127.0.0.1:8080", std::nullopt, false, true},
      {"POST", "devbox.lan:8080", "https://devbox.lan", false, true},
      {"POST", "tunnel.example:443", "https://tunnel.example:443", false, true},
  };
  for (const Case& test : cases) {
    const std::optional<HttpReply> refusal = guard.Check(test.method, test.host, test.origin, test.upgrade);
    const std::string label = std::string(test.method) + " Host " + std::string(test.host.value_or("(none)")) +
                              " Origin " + std::string(test.origin.value_or("(none)")) +
                              (test.upgrade ? " upgrade" : "");
    EXPECT_EQ(!refusal, test.served) << label;
    if (refusal) {
      EXPECT_EQ(refusal->status, 403u) << label;
      EXPECT_NE(refusal->body.find("--allow-host"), std::string::npos) << refusal->body;
    }
  }
}

TEST(DevhostRequestGuard, OnPort80TheBareNameIsTheHost) {
  RequestGuard guard;
  guard.port = 80;
  EXPECT_TRUE(guard.IsOwnHost("localhost"));
  EXPECT_TRUE(guard.IsOwnOrigin("http://127.0.0.1"));
  EXPECT_FALSE(guard.IsOwnHost("localhost:8080"));
}

}  // namespace
}  // namespace Vexa::Devhost
