// The development host's HTTP/1.1 and WebSocket server on 127.0.0.1.
//
// Each connection is served on a thread of its own, request after request
// (keep-alive), so a request whose function waits for the simulated service
// holds its own connection and nothing else. GET /events upgrades to a
// WebSocket fed by the event hub; those are served together on one I/O thread.
//
// Every request gets an answer: one that does not parse 400, a body over the
// limit 413, headers over 64 KiB 431, one from another site 403 (see
// request_guard.h), and the connection is closed after these; the server
// carries on. Each read and write is timed (server_limits.h): a client too
// slow, or gone quiet, is cut off and its thread ends. Beyond the connection
// cap a new connection is answered 503 on the I/O thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/devhost/router.h"
#include "tools/devhost/server_limits.h"

namespace Vexa::Devhost {

class EventHub;

inline constexpr const char* kEventsPath = "/events";

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpExchange&)>;

  // allowedHosts: names served besides the loopback addresses (--allow-host).
  HttpServer(Handler handler, EventHub& hub, std::size_t maxBody, ServerLimits limits = {},
             std::vector<std::string> allowedHosts = {});
  // Closes and joins (Close, then Join).
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0 for a free port) and starts serving; false with
  // *error set when the port cannot be had.
  bool Start(std::uint16_t port, std::string* error);
  // The port bound.
  std::uint16_t port() const;

  // Stops accepting and cuts every connection; requests still inside the
  // handler finish on their threads.
  void Close();
  // Waits for every connection's thread.
  void Join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Vexa::Devhost
