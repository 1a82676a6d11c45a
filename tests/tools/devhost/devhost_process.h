// The development host as a child process, and small clients for it: the
// program is started on a free port with standard input on a pipe, its
// output is collected, and it is stopped by a signal or by closing its input.
//
//   DevhostProcess host({"--config", R"({"Enabled":true,"PasswordEnabled":false})"});
//   ASSERT_TRUE(host.started()) << host.Output();
//   HttpAnswer answer = Request(host.port(), "GET", "/_devhost/bare");
//   EXPECT_EQ(host.Stop(SIGTERM), 0);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace Vexa::Devhost::Testing {

class DevhostProcess {
 public:
  explicit DevhostProcess(std::vector<std::string> arguments = {});
  // Kills a host still running.
  ~DevhostProcess();
  DevhostProcess(const DevhostProcess&) = delete;
  DevhostProcess& operator=(const DevhostProcess&) = delete;

  // True once the host printed the port it listens on.
  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // Everything printed so far, both streams.
  std::string Output();
  // Waits until the output holds text; true when it does.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Sends signal (or, with 0, closes standard input) and waits for the exit;
  // the exit status, or -1 when it was killed or did not end in time.
  int Stop(int signal);

 private:
  void Collect();

  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::uint16_t port_ = 0;
  std::thread reader_;
  std::atomic<bool> ended_{false};  // the output was closed: the host is gone
  std::mutex mutex_;
  std::string text_;
};

struct HttpAnswer {
  unsigned status = 0;  // 0 when no answer came
  std::string body;
  std::string contentType;
};

// The Host header the host serves: 127.0.0.1 and the port.
std::string OwnHost(std::uint16_t port);

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request on a fresh connection, Host set to OwnHost(port) unless
// headers name another.
HttpAnswer Request(std::uint16_t port, const std::string& method, const std::string& target,
                   const std::string& body = "", const std::string& contentType = "application/json",
                   const Headers& headers = {});

// Sends raw bytes on a fresh connection, then (unless keepOpen) shuts down
// sending, and reads until the server closes or the timeout passes.
std::string RawExchange(std::uint16_t port, const std::string& bytes, bool closeAfterSending = true,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A client of /events.
class EventClient {
 public:
  // origin: the Origin header of the upgrade, none when empty.
  explicit EventClient(std::uint16_t port, const std::string& origin = "");
  bool connected() const { return connected_; }
  void Send(const std::string& text);
  // The next message whose text contains every one of parts, skipping the
  // others; none when the timeout passes first.
  std::optional<std::string> WaitFor(const std::vector<std::string>& parts,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
  boost::beast::flat_buffer buffer_;
  bool connected_ = false;
};

}  // namespace Vexa::Devhost::Testing
