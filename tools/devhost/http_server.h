// The development host's HTTP/1.1 and WebSocket server on 127.0.0.1.
//
// Each connection is served on a thread of its own, request after request
// (keep-alive), so a request whose function waits for the simulated service
// holds its own connection and nothing else. GET /events upgrades to a
// WebSocket fed by the event hub; those are served together on one I/O thread.
//
// Every request gets an answer: one that does not parse 400, a body over the
// limit 413, headers over 64 KiB 431, and the connection is closed after
// these; the server carries on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/devhost/router.h"

namespace Vexa::Devhost {

class EventHub;

inline constexpr const char* kEventsPath = "/events";

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpExchange&)>;

  HttpServer(Handler handler, EventHub& hub, std::size_t maxBody);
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
