// Malformed and hostile requests by the thousand: every one that arrives
// whole gets an answer, nothing brings the host down, and the normal flow
// works afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devhost_process.h"

namespace Vexa::Devhost::Testing {
namespace {

const std::string kRoutes = "/qel-account-verification/v1";

// Parts requests are made of, good and bad.
const std::vector<std::string> kMethods = {"GET",  "POST",   "PUT", "DELETE", "PATCH",     "HEAD",    "OPTIONS",
                                           "BREW", "G\x01T", "",    "get",    "POST POST", "\xff\xfe"};
// Real routes mixed with targets no route matches: an absolute URL, `*`, dot segments, bad percent
// escapes, a 3001-character path, an empty target, a doubled slash, and an extra segment.
const std::vector<std::string> kPaths = {kRoutes + "/is-verified",
                                         kRoutes + "/verify",
                                         kRoutes + "/send-token",
                                         kRoutes + "/invalidate",
                                         kRoutes + "/device",
                                         kRoutes + "/authenticate",
                                         "/qel-login/v1/session",
                                         "/vexaclient/region-locale",
                                         "/qel-platform-config/v1/namespaces/AccountVerification",
                                         "/",
                                         "/openapi.json",
                                         "/events",
                                         "/_devhost/bare",
                                         "/_devhost/service",
                                         "*",
                                         "http://evil/x",
                                         "/../../etc/passwd",
                                         kRoutes + "/verify?x=%zz&&=",
                                         "/" + std::string(3000, 'a'),
                                         "",
                                         "/\x7f%00",
                                         kRoutes + "//device",
                                         "/qel-login/v1/session/extra"};
const std::vector<std::string> kContentTypes = {
    "application/json", "application/x-msgpack",           "application/yaml",
    "text/plain",       "multipart/form-data; boundary=x", "",
    "\x01\x02",         "application/json; charset=latin1"};
// Includes a body nested 2000 levels deep and a 100000-byte body, which is larger than the
// --max-body used below.
const std::vector<std::string> kBodies = {"",
                                          "{}",
                                          "null",
                                          "[]",
                                          R"({"mediator":"sms","token":"123456"})",
                                          R"({"Enabled":true,"PasswordEnabled":true})",
                                          R"({"state":"SUCCEEDED","summonerId":7,"accountId":9,"username":"ann"})",
                                          "{\"a\":",
                                          "\x81\xa1"
                                          "a\x01",
                                          "a: [1, 2",
                                          "{\"token\":\"\xff\xfe\"}",
                                          std::string(2000, '['),
                                          "\0\0\0",
                                          R"({"mediator":1e999,"token":[]})",
                                          R"({"Enabled":"yes"})",
                                          std::string(100000, 'x')};

// Seeded with mt19937, so each client's sequence of messages is the same on every run for the same
// seed.
class Fuzzer {
 public:
  // The Host header naming the host's own address is built once and added to every message.
  Fuzzer(std::uint32_t seed, std::uint16_t port) : random_(seed), host_("Host: " + OwnHost(port) + "\r\n") {}

  template <class T>
  const T& Pick(const std::vector<T>& from) {
    // Uniform over the indices; `from` must not be empty, because `size() - 1` would wrap around.
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }
  // Gives a value in [0, limit). `limit` must be at least 1; every call below passes a constant of
  // 2 or more, or `text.size() + 1`.
  std::size_t Below(std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random_); }

  std::string Garbage(std::size_t length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) byte = static_cast<char>(Below(256));
    return bytes;
  }

  // One request, well formed or not.
  std::string Message() {
    const std::string body = Pick(kBodies);
    // One request in eight claims HTTP/1.7 instead of HTTP/1.1.
    std::string text = Pick(kMethods) + " " + Pick(kPaths) + " HTTP/1." + (Below(8) == 0 ? "7" : "1") + "\r\n";
    text += host_;
    // Three requests in four carry a Content-Type, which is sometimes empty or binary.
    if (Below(4) != 0) text += "Content-Type: " + Pick(kContentTypes) + "\r\n";
    // Cases 4 and 5 fall to the default, so one request in three declares an honest length.
    switch (Below(6)) {
      case 0:  // a length that lies
        // The declared length can exceed the body by up to 4. For example, "{}" with Below(5) = 3
        // declares 5 bytes, so the host waits for 3 bytes that never come until the sending side
        // ends.
        text += "Content-Length: " + std::to_string(body.size() + Below(5)) + "\r\n";
        break;
      case 1:
        // "-1" is negative, and twenty nines exceed the largest 64-bit unsigned value,
        // 18446744073709551615.
        text += "Content-Length: " + std::string(Below(2) ? "-1" : "99999999999999999999") + "\r\n";
        break;
      case 2:
        // A single well-formed chunk (a 2000-byte body is announced as "7d0"). Returning here
        // skips the cutting and garbage steps below.
        text += "Transfer-Encoding: chunked\r\n\r\n" + ToHex(body.size()) + "\r\n" + body + "\r\n0\r\n\r\n";
        return text;
      case 3:  // headers that are not headers
        // Up to 39 random bytes as a header line, then either a 10-character or a 70000-character
        // header name.
        text += Garbage(Below(40)) + "\r\n" + std::string(Below(2) ? 70000 : 10, 'h') + ": v\r\n";
        break;
      default:
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        break;
    }
    text += "\r\n" + body;
    // One message in five is cut at a random point. The cut can leave it empty.
    if (Below(5) == 0) text = text.substr(0, Below(text.size() + 1));  // cut anywhere
    // One message in ten is replaced by 0 to 299 random bytes, which can also be empty.
    if (Below(10) == 0) text = Garbage(Below(300));
    return text;
  }

 private:
  static std::string ToHex(std::size_t value) {
    char text[32];
    // Lower-case hexadecimal without a prefix, as chunk sizes are written; 32 characters hold any
    // size_t.
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
  }
  std::mt19937 random_;
  std::string host_;
};

TEST(DevhostFuzz, MalformedRequestsThenTheFlowStillWorks) {
  // A 64 KiB body limit makes the 100000-byte body a refusal. Log level none keeps thousands of
  // requests out of the captured output.
  DevhostProcess host({"--max-body", "65536", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();

  constexpr int kClients = 4;
  constexpr int kRequestsEach = 700;
  std::vector<std::thread> clients;
  // One counter per client, so no two threads write the same element.
  std::vector<int> unanswered(kClients, 0);
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      // Seeds 1000 to 1003 give each client its own repeatable stream.
      Fuzzer fuzz(static_cast<std::uint32_t>(1000 + client), host.port());
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string message = fuzz.Message();
        // A style of 0 (one in ten) abandons the request, 1 (one in ten) sends it twice, and all
        // others send it once.
        const std::size_t style = fuzz.Below(10);
        if (style == 0) {
          // Gone mid-request, without waiting for anything.
          RawExchange(host.port(), message.substr(0, message.size() / 2), false, std::chrono::milliseconds(1));
          continue;
        }
        // Two messages on one connection, then the end of sending: there is
        // always an answer to the first, whatever it was.
        const std::string reply =
            RawExchange(host.port(), message + (style == 1 ? message : ""), true, std::chrono::seconds(10));
        // The reply must begin with an HTTP status line. An empty message sent nothing, so it
        // cannot be counted as unanswered.
        if (reply.rfind("HTTP/1.1 ", 0) != 0 && reply.rfind("HTTP/1.0 ", 0) != 0 && !message.empty())
          ++unanswered[client];
      }
    });
  }
  // All clients are joined before `unanswered` is read.
  for (std::thread& client : clients) client.join();
  // A message of nothing but a cut is no request; all others were answered.
  for (int client = 0; client < kClients; ++client) EXPECT_EQ(unanswered[client], 0) << "client " << client;

  // Whatever the fuzzing left behind, the flow works from a known state.
  EXPECT_EQ(Request(host.port(), "PUT", "/qel-login/v1/session",
                    R"({"state":"SUCCEEDED","summonerId":7,"accountId":9,"username":"ann"})")
                .status,
            200u);
  EXPECT_EQ(Request(host.port(), "PUT", "/qel-platform-config/v1/namespaces/AccountVerification",
                    R"({"Enabled":true,"PasswordEnabled":true})")
                .status,
            200u);
  // Connected before send-token, so the is-verified event that follows the verify can be seen.
  EventClient events(host.port());
  ASSERT_TRUE(events.connected());
  EXPECT_EQ(
      Request(host.port(), "POST", kRoutes + "/send-token", R"({"mediator":"sms","locale":"","device":"p"})").status,
      200u);
  const std::string state = Request(host.port(), "GET", "/_devhost/service").body;
  const std::size_t at = state.find(R"("token":")");
  ASSERT_NE(at, std::string::npos) << state;
  // `at + 9` skips the nine characters of `"token":"`, and the next six are the token.
  const std::string token = state.substr(at + 9, 6);
  EXPECT_EQ(Request(host.port(), "POST", kRoutes + "/verify", R"({"mediator":"sms","token":")" + token + "\"}").body,
            R"({"message":"Token verified","status":200,"success":true})" "\n");
  EXPECT_TRUE(events.WaitFor({R"("message":"Account is verified")"}));
  // The output is cut to 4000 characters when printed on failure.
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output().substr(0, 4000);
}

// The limits and refusals, each on its own.
TEST(DevhostFuzz, RefusalsAreAnswered) {
  // A 1024-byte body limit, so both the 2048-byte bodies and the 4000-byte declared length are
  // over it.
  DevhostProcess host({"--max-body", "1024", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  struct Case {
    std::string request;
    std::string statusLine;
  };
  // 2048 is 0x800, which is the chunk size written in the chunked case.
  const std::string big(2048, 'x');
  const std::string h = "Host: " + OwnHost(host.port()) + "\r\n";
  const Case cases[] = {
      {"GET /x HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404 "},
      // A route's path with a segment more (even an empty one) or less is another path.
      {"GET " + kRoutes + "/device/ HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404 "},
      {"GET " + kRoutes + "//device HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404 "},
      {"GET " + kRoutes + " HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 404 "},
      {"POST " + kRoutes + "/device HTTP/1.1\r\n" + h + "Content-Length: 0\r\n\r\n", "HTTP/1.1 405 "},
      {"POST " + kRoutes + "/verify HTTP/1.1\r\n" + h + "Content-Length: 2048\r\n\r\n" + big, "HTTP/1.1 413 "},
      {"POST " + kRoutes + "/verify HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + big + "\r\n0\r\n\r\n",
       "HTTP/1.1 413 "},
      {"GET / HTTP/1.1\r\n" + h + std::string(70000, 'h') + ": v\r\n\r\n", "HTTP/1.1 431 "},
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 "},
      {"GET / HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\nab", "HTTP/1.1 400 "},
      {"PUT /vexaclient/region-locale HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\n[1,2]", "HTTP/1.1 400 "},
      {"PUT /vexaclient/region-locale HTTP/1.1\r\n" + h + "Content-Length: 3\r\n\r\n{\"a", "HTTP/1.1 400 "},
      {"PUT /vexaclient/region-locale HTTP/1.1\r\n" + h + "Content-Length: 4000\r\n\r\n" + std::string(1000, '[') +
           std::string(1000, ']'),
       "HTTP/1.1 413 "},
      {"PUT /vexaclient/region-locale HTTP/1.1\r\n" + h + "Content-Length: 1000\r\n\r\n" + std::string(500, '[') +
           std::string(500, ']'),
       "HTTP/1.1 400 "},
      {"PATCH /qel-login/v1/session HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 405 "},
      // The plug-in's own refusal of a body that does not convert.
      {"POST " + kRoutes + "/verify HTTP/1.1\r\n" + h + "Content-Type: application/json\r\nContent-Length: 5\r\n\r\n{\"a\":",
       "HTTP/1.1 500 "},
  };
  for (const Case& test : cases) {
    // Each refusal is sent on its own connection, so a refusal that closes the connection does not
    // affect the next case.
    const std::string reply = RawExchange(host.port(), test.request);
    EXPECT_EQ(reply.substr(0, test.statusLine.size()), test.statusLine) << test.request.substr(0, 80) << "\n" << reply;
    // Every refusal, not just the plug-in's, carries a JSON body with a message field.
    EXPECT_NE(reply.find("\"message\":"), std::string::npos) << reply;
  }
  // Keep-alive: three requests on one connection, three answers.
  const std::string three =
      "GET /_devhost/bare HTTP/1.1\r\n" + h + "\r\nGET /_devhost/bare HTTP/1.1\r\n" + h + "\r\n"
      "GET /_devhost/bare HTTP/1.1\r\n" + h + "\r\n";
  const std::string replies = RawExchange(host.port(), three);
  std::size_t count = 0;
  // Counts each 200 status line. Searching from `at + 1` moves past the match just found, so no
  // line is counted twice.
  for (std::size_t at = replies.find("HTTP/1.1 200"); at != std::string::npos;
       at = replies.find("HTTP/1.1 200", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << replies;
  EXPECT_EQ(host.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace Vexa::Devhost::Testing
