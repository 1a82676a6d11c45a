// Clients that would hold the host or drive it from another site, against the
// real program: slow and silent ones are cut off while others are served, the
// connection cap answers, and requests from other sites are refused while the
// host's own page still works. Timeouts are made small through the options;
// the checks wait generously, so a loaded machine only makes them slower.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>

#include "devhost_process.h"

namespace Vexa::Devhost::Testing {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

const std::string kRoutes = "/qel-account-verification/v1";

tcp::endpoint Local(std::uint16_t port) { return {net::ip::make_address_v4("127.0.0.1"), port}; }

// What a client saw of its connection.
struct Ending {
  bool closed = false;  // the host closed it (or reset it) before the limit
  std::string received;
};

// Sends `first`, then one byte of `trickle` every 100 ms (cycling), reading
// whatever comes (unless not `reads`), until the host closes the connection
// or `limit` passes.
Ending Dribble(std::uint16_t port, const std::string& first, const std::string& trickle,
               std::chrono::milliseconds limit, bool reads) {
  Ending ending;
  net::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  socket.open(tcp::v4(), error);
  // A client that does not read: a small window, so that the host's answers
  // stop going out soon.
  if (!reads) socket.set_option(net::socket_base::receive_buffer_size(4096), error);
  socket.connect(Local(port), error);
  if (error) return ending;
  net::write(socket, net::buffer(first), error);
  char chunk[4096];
  bool ended = false;
  std::function<void()> readMore = [&] {
    socket.async_read_some(net::buffer(chunk), [&](beast::error_code failure, std::size_t count) {
      ending.received.append(chunk, count);
      if (failure)
        ended = true;
      else
        readMore();
    });
  };
  if (reads) readMore();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (std::size_t next = 0; !ended && std::chrono::steady_clock::now() < deadline; ++next) {
    if (reads)
      io.run_for(100ms);
    else
      std::this_thread::sleep_for(100ms);
    if (!ended && !trickle.empty()) {
      net::write(socket, net::buffer(&trickle[next % trickle.size()], 1), error);
      if (error) ended = true;  // reset by the host
    }
  }
  ending.closed = ended;
  return ending;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(DevhostGuard, SlowAndSilentClientsAreCutOffWhileOthersAreServed) {
  DevhostProcess host(
      {"--header-timeout", "0.5", "--idle-timeout", "0.5", "--min-body-rate", "1000", "--write-timeout", "0.5",
       "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  const std::string own = "Host: " + OwnHost(host.port()) + "\r\n";
  struct Case {
    const char* name;
    std::string first;
    std::string trickle;
    bool reads = true;
  };
  const Case cases[] = {
      {"sends nothing", "", ""},
      {"a header a byte at a time", "GET /_devhost/bare HTTP/1.1\r\n" + own, "X-Slow: aaaaaaaaaa\r\n"},
      {"a body far below the rate",
       "PUT /qel-login/v1/session HTTP/1.1\r\n" + own +
           "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{",
       " "},
      {"a body that stops", "PUT /qel-login/v1/session HTTP/1.1\r\n" + own + "Content-Length: 50\r\n\r\n{\"a\"", ""},
      {"idle after its answer", "GET /_devhost/bare HTTP/1.1\r\n" + own + "\r\n", ""},
      // Far more answers than the sockets hold, none of them read.
      {"reads none of its answers", Repeat("GET /app.js HTTP/1.1\r\n" + own + "\r\n", 400), " ", false},
  };
  // Several of each at once, so that the cut-off clients would have held as
  // many threads.
  constexpr int kEach = 4;
  std::vector<std::thread> clients;
  std::vector<Ending> endings(std::size(cases) * kEach);
  for (std::size_t i = 0; i < endings.size(); ++i)
    clients.emplace_back([&, i] {
      const Case& test = cases[i % std::size(cases)];
      endings[i] = Dribble(host.port(), test.first, test.trickle, 20s, test.reads);
    });
  // Meanwhile the ordinary flow: answers, a body at normal speed, a WebSocket.
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(Request(host.port(), "GET", "/_devhost/bare").status, 200u);
    EXPECT_EQ(Request(host.port(), "PUT", "/qel-login/v1/session",
                      R"({"state":"SUCCEEDED","summonerId":7,"accountId":9,"username":"ann"})")
                  .status,
              200u);
    std::this_thread::sleep_for(100ms);
  }
  for (std::thread& client : clients) client.join();
  for (std::size_t i = 0; i < endings.size(); ++i) {
    const Case& test = cases[i % std::size(cases)];
    EXPECT_TRUE(endings[i].closed) << test.name << "\n" << endings[i].received;
  }
  // The idle client had its answer before it was let go.
  EXPECT_EQ(endings[4].received.rfind("HTTP/1.1 200 ", 0), 0u) << endings[4].received;
  EXPECT_EQ(Request(host.port(), "GET", "/_devhost/bare").status, 200u);
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

TEST(DevhostGuard, ConnectionsPastTheCapAreAnswered503) {
  DevhostProcess host({"--max-connections", "2", "--header-timeout", "60", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  // Two connections that send nothing hold both places (accepted in the
  // order they were made, so before the next one).
  net::io_context io;
  std::vector<tcp::socket> holders;
  for (int i = 0; i < 2; ++i) {
    holders.emplace_back(io);
    holders.back().connect(Local(host.port()));
  }
  const std::string request = "GET /_devhost/bare HTTP/1.1\r\nHost: " + OwnHost(host.port()) + "\r\n\r\n";
  const std::string refused = RawExchange(host.port(), request, false, 10s);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
  EXPECT_NE(refused.find(R"("status":503)"), std::string::npos) << refused;

  // Once they go, their places serve again.
  for (tcp::socket& holder : holders) holder.close();
  unsigned status = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       status != 200 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
    status = Request(host.port(), "GET", "/_devhost/bare").status;
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowedBySanitizer = true;
#else
constexpr bool kSlowedBySanitizer = false;
#endif

TEST(DevhostGuard, WebSocketClientsThatDoNotReadAreDropped) {
  DevhostProcess host({"--idle-timeout", "0.5", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  const auto connect = [&](websocket::stream<tcp::socket>& ws) {
    ws.next_layer().connect(Local(host.port()));
    ws.handshake(OwnHost(host.port()), "/events");
  };

  // One that sends and never reads: the answers pile up behind it, and past
  // the queue's bound it is let go (its sending then fails). Not under
  // ThreadSanitizer, where the host takes in too few messages a second to pass
  // the bound in the time a test may take; every other build checks it.
  if (!kSlowedBySanitizer) {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    connect(ws);
    const std::string subscribe = R"({"subscribe":[")" + std::string(1000, 'n') + R"("]})";
    beast::error_code error;
    ws.text(true);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (int sent = 0; !error && sent < 100000 && std::chrono::steady_clock::now() < deadline; ++sent)
      ws.write(net::buffer(subscribe), error);
    EXPECT_TRUE(error) << "never dropped";
  }

  // One that sends nothing and does not read (so leaves the host's pings
  // unanswered): let go after the idle time.
  {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    connect(ws);
    std::string bytes;
    char chunk[512];
    beast::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    tcp::socket& raw = ws.next_layer();
    std::function<void()> readMore = [&] {
      raw.async_read_some(net::buffer(chunk), [&](beast::error_code failure, std::size_t count) {
        bytes.append(chunk, count);
        error = failure;
        if (!failure) readMore();
      });
    };
    readMore();
    io.run_until(deadline);
    EXPECT_TRUE(error) << "never dropped";
  }

  // A client that reads but sends nothing of its own (the page) answers the
  // pings and stays well past the idle time.
  EventClient events(host.port());
  ASSERT_TRUE(events.connected());
  std::thread later([&] {
    std::this_thread::sleep_for(2s);
    Request(host.port(), "PUT", "/vexaclient/region-locale", R"({"region":"NA","locale":"en_US"})");
  });
  EXPECT_TRUE(events.WaitFor({"OnJsonApiEvent_vexaclient_region-locale", "en_US"}));
  later.join();
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

// A client that neither reads nor sends while events pile up behind it is
// let go with a reset: a graceful close would keep its megabytes of backlog
// in the host's kernel, waiting to be sent, for as long as the client holds
// the connection. Not under ThreadSanitizer (see above).
TEST(DevhostGuard, ADroppedWebSocketClientIsResetRatherThanLeftItsBacklog) {
  if (kSlowedBySanitizer) GTEST_SKIP() << "too slow to pass the queue's bound";
  DevhostProcess host({"--idle-timeout", "0", "--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  net::io_context io;
  websocket::stream<tcp::socket> silent(io);
  silent.next_layer().open(tcp::v4());
  silent.next_layer().set_option(net::socket_base::receive_buffer_size(4096));
  silent.next_layer().connect(Local(host.port()));
  silent.handshake(OwnHost(host.port()), "/events");

  // Resource changes, each an event to the silent client, on one connection.
  tcp::socket changes(io);
  changes.connect(Local(host.port()));
  http::request<http::string_body> change{http::verb::put, "/vexaclient/region-locale", 11};
  change.set(http::field::host, OwnHost(host.port()));
  change.set(http::field::content_type, "application/json");
  change.body() = R"({"region":"NA","locale":")" + std::string(4000, 'x') + R"("})";
  change.prepare_payload();
  beast::flat_buffer buffer;
  int reset = 0;
  for (int sent = 0; reset == 0 && sent < 20000; ++sent) {
    http::write(changes, change);
    http::response<http::string_body> answer;
    http::read(changes, buffer, answer);
    ASSERT_EQ(answer.result_int(), 200u);
    // The pending error of the silent client's socket, read without reading
    // what is queued for it.
    if (sent % 100 == 0) {
      socklen_t size = sizeof reset;
      ::getsockopt(silent.next_layer().native_handle(), SOL_SOCKET, SO_ERROR, &reset, &size);
    }
  }
  EXPECT_EQ(reset, ECONNRESET) << "not reset";
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

TEST(DevhostGuard, OtherSitesAreRefusedAndTheOwnPageIsServed) {
  DevhostProcess host({"--log-level", "none"});
  ASSERT_TRUE(host.started()) << host.Output();
  const std::string own = "http://" + OwnHost(host.port());
  const std::string port = std::to_string(host.port());
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    Headers headers;
    unsigned status;
  };
  const Case cases[] = {
      {"a rebinding page reads", "GET", "/_devhost/service", {{"Host", "evil.example:" + port}}, 403},
      {"a rebinding page writes", "PUT", "/qel-login/v1/session", {{"Host", "evil.example:" + port}}, 403},
      // A no-cors fetch: a POST without a body, as text/plain, from another site.
      {"a cross-site POST",
       "POST",
       kRoutes + "/invalidate",
       {{"Origin", "http://evil.example"}, {"Content-Type", "text/plain"}},
       403},
      {"a cross-site DELETE", "DELETE", "/qel-login/v1/session", {{"Origin", "http://evil.example"}}, 403},
      {"the page's own POST", "POST", kRoutes + "/invalidate", {{"Origin", own}}, 200},
      {"the page opened at localhost",
       "POST",
       kRoutes + "/invalidate",
       {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}},
       200},
      {"a tool without Origin", "POST", kRoutes + "/invalidate", {}, 200},
      {"a cross-site GET (the browser keeps the answer from the page)",
       "GET",
       "/_devhost/bare",
       {{"Origin", "http://evil.example"}},
       200},
  };
  for (const Case& test : cases) {
    const HttpAnswer answer = Request(host.port(), test.method, test.target, "", "", test.headers);
    EXPECT_EQ(answer.status, test.status) << test.name << ": " << answer.body;
    if (test.status == 403) {
      EXPECT_NE(answer.body.find("Refused"), std::string::npos) << answer.body;
    }
  }

  // A page of another site opening /events would read every token.
  EventClient foreign(host.port(), "http://evil.example");
  EXPECT_FALSE(foreign.connected());
  const std::string upgrade = "GET /events HTTP/1.1\r\nHost: " + OwnHost(host.port()) +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://evil.example\r\n\r\n";
  const std::string refused = RawExchange(host.port(), upgrade);
  EXPECT_EQ(refused.rfind("HTTP/1.1 403 ", 0), 0u) << refused;
  EventClient page(host.port(), own);
  ASSERT_TRUE(page.connected());
  page.Send(R"({"subscribe":["DevhostLog"]})");
  EXPECT_TRUE(page.WaitFor({"DevhostSubscribed"}));
  EXPECT_EQ(host.Stop(SIGTERM), 0) << host.Output();
}

}  // namespace
}  // namespace Vexa::Devhost::Testing
