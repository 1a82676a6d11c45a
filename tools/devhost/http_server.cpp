#include "tools/devhost/http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/devhost/event_hub.h"
#include "tools/devhost/json_value.h"
#include "tools/devhost/request_guard.h"

namespace Vexa::Devhost {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr const char* kServerName = "vexa-devhost";
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// A WebSocket client that falls this far behind is let go.
constexpr std::size_t kMaxQueued = 4096;
constexpr std::size_t kMaxClientMessage = 64 * 1024;

using Request = http::request<http::string_body>;

// One client of /events. Everything but Deliver's hand-over runs on the I/O
// thread, so the queue and the choice of names need no lock.
class EventSession final : public EventListener, public std::enable_shared_from_this<EventSession> {
 public:
  explicit EventSession(tcp::socket socket) : ws_(std::move(socket)) {}

  void Run(Request request, EventHub& hub, const ServerLimits& limits) {
    request_ = std::move(request);
    ws_.read_message_max(kMaxClientMessage);
    // The stream's own timer: the handshake's answer must go out in time,
    // and a client that leaves a ping unanswered for the idle time (one that
    // does not read) is dropped.
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout =
        limits.writeTimeout.count() != 0 ? limits.writeTimeout : websocket::stream_base::none();
    timeout.idle_timeout = limits.idleTimeout.count() != 0 ? limits.idleTimeout : websocket::stream_base::none();
    timeout.keep_alive_pings = true;
    ws_.next_layer().expires_never();
    ws_.set_option(timeout);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, kServerName); }));
    // Listening from before the handshake: nothing published after the
    // client's upgrade is missed.
    hub.Add(weak_from_this());
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->ws_.async_accept(self->request_, [self](beast::error_code error) {
        if (error) {
          self->closed_ = true;
          return;
        }
        self->accepted_ = true;
        self->Read();
        self->Flush();
      });
    });
  }

  void Deliver(const std::string& name, std::shared_ptr<const std::string> message) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), name, message = std::move(message)] {
      if (!self->closed_ && self->Wants(name)) self->Push(std::move(message));
    });
  }

 private:
  bool Wants(const std::string& name) const { return all_ || names_.count(name) != 0; }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error || self->closed_) {
        self->closed_ = true;
        return;
      }
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      self->OnMessage(text);
      self->Read();
    });
  }

  // {"subscribe":["name",...]} chooses the names sent from now on; an empty
  // list, or one holding "*", chooses all of them again.
  void OnMessage(const std::string& text) {
    std::string problem;
    std::optional<Host::FlatValue> message = ParseJson(text, &problem);
    const Host::FlatValue* names = message ? message->Find("subscribe") : nullptr;
    bool valid = names != nullptr && names->kind() == Host::FlatValue::Kind::List;
    if (valid)
      for (const Host::FlatValue& name : names->elements()) valid = valid && name.kind() == Host::FlatValue::Kind::Text;
    if (!valid) {
      Queue({"DevhostError", "", "",
             Host::FlatValue::Map(
                 {{"message", Host::FlatValue::Text("Expected {\"subscribe\":[\"name\",...]}" +
                                                    (problem.empty() ? std::string() : ": " + problem))}}),
             "host"});
      return;
    }
    names_.clear();
    all_ = names->elements().empty();
    for (const Host::FlatValue& name : names->elements()) {
      if (name.text() == "*") all_ = true;
      names_.insert(name.text());
    }
    Queue({"DevhostSubscribed", "", "", *names, "host"});
  }

  void Queue(const HubMessage& message) { Push(std::make_shared<const std::string>(MessageText(message))); }

  // Every message sent goes through here, events and answers alike: a client
  // that does not read them (and keeps sending) must not grow the queue.
  void Push(std::shared_ptr<const std::string> message) {
    if (queue_.size() >= kMaxQueued) {
      closed_ = true;
      // Closed abortively: a graceful close would leave what the client never
      // read (megabytes, by now) in the kernel until it gave up on sending.
      beast::error_code ignored;
      ws_.next_layer().socket().set_option(net::socket_base::linger(true, 0), ignored);
      ws_.next_layer().close();
      return;
    }
    queue_.push_back(std::move(message));
    Flush();
  }

  void Flush() {
    if (!accepted_ || writing_ || closed_ || queue_.empty()) return;
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->writing_ = false;
      if (error) {
        self->closed_ = true;
        return;
      }
      self->queue_.pop_front();
      self->Flush();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  Request request_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::set<std::string> names_;
  bool all_ = true;
  bool accepted_ = false;
  bool writing_ = false;
  bool closed_ = false;
};

bool IsHttpError(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category();
}

// Sets the stream's deadline; a zero duration is no deadline.
void ExpireAfter(beast::tcp_stream& stream, std::chrono::milliseconds duration) {
  if (duration.count() == 0)
    stream.expires_never();
  else
    stream.expires_after(duration);
}

// How long a body may take before its rate counts, and how long a refused
// client is read from: the header time, or its default when that is off.
std::chrono::milliseconds Grace(const ServerLimits& limits) {
  return limits.headerTimeout.count() != 0 ? limits.headerTimeout : ServerLimits{}.headerTimeout;
}

std::optional<std::string_view> Field(const http::request_header<>& header, http::field name) {
  const auto found = header.find(name);
  if (found == header.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

// A connection past the cap, answered on the I/O thread with no thread of its
// own: 503, then what the client still sends is read and dropped until it
// closes (so that closing does not reset the answer away), all within the
// write timeout and the grace.
class Overloaded final : public std::enable_shared_from_this<Overloaded> {
 public:
  Overloaded(tcp::socket socket, const ServerLimits& limits) : stream_(std::move(socket)), limits_(limits) {}

  void Run() {
    response_.version(11);
    response_.result(http::status::service_unavailable);
    response_.set(http::field::server, kServerName);
    response_.set(http::field::content_type, "application/json");
    response_.set(http::field::retry_after, "1");
    response_.keep_alive(false);
    response_.body() = ErrorReply(503, "The host is serving " + std::to_string(limits_.maxConnections) +
                                           " connections, as many as it takes; try again")
                           .body;
    response_.prepare_payload();
    ExpireAfter(stream_, limits_.writeTimeout);
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return;
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      self->stream_.expires_after(Grace(self->limits_));
      self->Drain();
    });
  }

 private:
  void Drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (!error) self->Drain();
    });
  }

  beast::tcp_stream stream_;
  const ServerLimits& limits_;
  http::response<http::string_body> response_;
  char scratch_[4096];
};

// The same connection on another I/O context; closed when it cannot move.
tcp::socket MoveSocket(tcp::socket socket, net::io_context& into) {
  beast::error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  const int descriptor = error ? -1 : socket.release(error);
  tcp::socket moved(into);
  if (!error && descriptor >= 0) moved.assign(local.protocol(), descriptor, error);
  if (error && descriptor >= 0 && !moved.is_open()) ::close(descriptor);
  return moved;
}

// The outcome of one read or write.
struct Transfer {
  beast::error_code error;
  std::size_t bytes = 0;
};

// One connection's requests, served on a thread of its own with an I/O
// context of its own: each read and write is an asynchronous operation run to
// its end on this thread, so that the stream's deadline applies to it, while
// the handler may block as long as the function it calls takes.
class Connection {
 public:
  Connection(std::unique_ptr<net::io_context> io, tcp::socket socket, const ServerLimits& limits)
      : io_(std::move(io)), stream_(std::move(socket)), limits_(limits) {}

  beast::tcp_stream& stream() { return stream_; }

  template <class Start>
  Transfer Run(Start start) {
    Transfer result;
    start([&result](beast::error_code error, std::size_t bytes) { result = {error, bytes}; });
    io_->restart();
    io_->run();
    return result;
  }

  // Waits for the next request's first bytes, for the idle time at most;
  // false when the client closed or went quiet.
  bool AwaitRequest(beast::flat_buffer& buffer) {
    if (buffer.size() != 0) return true;
    ExpireAfter(stream_, limits_.idleTimeout);
    const Transfer read = Run([&](auto done) { stream_.async_read_some(buffer.prepare(4096), std::move(done)); });
    buffer.commit(read.bytes);
    return !read.error;
  }

  // Reads the body at the minimum rate: the deadline moves on with every
  // byte that arrives, after a grace of the header time (its default when
  // that limit is off).
  beast::error_code ReadBody(beast::flat_buffer& buffer, http::request_parser<http::string_body>& parser) {
    const std::chrono::milliseconds grace = Grace(limits_);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t received = 0;
    while (!parser.is_done()) {
      if (limits_.minBodyRate == 0) {
        stream_.expires_never();
      } else {
        const auto allowance = std::chrono::milliseconds(received * 1000 / limits_.minBodyRate);
        stream_.expires_at(start + grace + allowance);
      }
      const Transfer read = Run([&](auto done) { http::async_read_some(stream_, buffer, parser, std::move(done)); });
      if (read.error) return read.error;
      received += read.bytes;
    }
    return {};
  }

  // Writes a message; a write that makes no progress for the write time
  // fails.
  template <bool isRequest, class Body>
  bool Send(http::message<isRequest, Body>& message) {
    http::serializer<isRequest, Body> serializer(message);
    while (!serializer.is_done()) {
      ExpireAfter(stream_, limits_.writeTimeout);
      const Transfer wrote =
          Run([&](auto done) { http::async_write_some(stream_, serializer, std::move(done)); });
      if (wrote.error) return false;
    }
    return true;
  }

 private:
  // Declared first: the stream is destroyed before its context.
  std::unique_ptr<net::io_context> io_;
  beast::tcp_stream stream_;
  const ServerLimits& limits_;
};

}  // namespace

struct HttpServer::State {
  Handler handler;
  EventHub& hub;
  std::size_t maxBody;
  ServerLimits limits;
  RequestGuard guard;

  net::io_context io{1};
  net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::thread ioThread;
  std::uint16_t port = 0;

  std::mutex mutex;
  std::condition_variable finished;
  bool closing = false;
  std::size_t live = 0;
  // Descriptors of connections being served; one closed on a timeout may be
  // reused by the next before it leaves, hence a multiset.
  std::multiset<int> open;

  State(Handler handlerIn, EventHub& hubIn, std::size_t maxBodyIn, ServerLimits limitsIn,
        std::vector<std::string> allowedHosts)
      : handler(std::move(handlerIn)), hub(hubIn), maxBody(maxBodyIn), limits(limitsIn) {
    guard.allowedHosts = std::move(allowedHosts);
  }

  void Accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
      if (error == net::error::operation_aborted || !acceptor.is_open()) return;
      if (!error) Begin(std::move(socket));
      Accept();
    });
  }

  void Begin(tcp::socket socket) {
    const int descriptor = socket.native_handle();
    {
      std::lock_guard lock(mutex);
      if (closing) return;  // the socket closes here
      if (live >= limits.maxConnections) {
        std::make_shared<Overloaded>(std::move(socket), limits)->Run();
        return;
      }
      ++live;
      open.insert(descriptor);
    }
    auto context = std::make_unique<net::io_context>(1);
    tcp::socket moved = MoveSocket(std::move(socket), *context);
    auto connection = std::make_unique<Connection>(std::move(context), std::move(moved), limits);
    std::thread([this, descriptor, connection = std::move(connection)]() mutable {
      Serve(std::move(connection), descriptor);
    }).detach();
  }

  void Serve(std::unique_ptr<Connection> connection, int descriptor) {
    try {
      ServeRequests(*connection);
    } catch (const std::exception&) {
      // Out of memory while reading or answering: this connection ends.
    }
    std::lock_guard lock(mutex);
    open.erase(open.find(descriptor));  // inserted by Begin, so there
    if (connection->stream().socket().is_open()) {
      beast::error_code ignored;
      connection->stream().socket().shutdown(tcp::socket::shutdown_both, ignored);
      connection->stream().socket().close(ignored);
    }
    connection.reset();
    --live;
    finished.notify_all();
  }

  // Serves requests until the client, an error or a timeout ends the
  // connection, or it goes on to a WebSocket session.
  void ServeRequests(Connection& connection) {
    beast::flat_buffer buffer;
    for (bool first = true;; first = false) {
      if (!first && !connection.AwaitRequest(buffer)) return;
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(maxBody);
      ExpireAfter(connection.stream(), limits.headerTimeout);
      Transfer read = connection.Run(
          [&](auto done) { http::async_read_header(connection.stream(), buffer, parser, std::move(done)); });
      if (read.error) return RefuseUnread(connection, read.error);
      const http::request_header<>& header = parser.get();
      if (std::optional<HttpReply> refusal =
              guard.Check(std::string_view(header.method_string().data(), header.method_string().size()),
                          Field(header, http::field::host), Field(header, http::field::origin),
                          websocket::is_upgrade(header)))
        return Refuse(connection, *refusal);
      if (parser.content_length() && *parser.content_length() > maxBody)
        return Refuse(connection, ErrorReply(413, "The body is larger than " + std::to_string(maxBody) + " bytes"));
      if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> proceed{http::status::continue_, header.version()};
        if (!connection.Send(proceed)) return;
      }
      if (beast::error_code error = connection.ReadBody(buffer, parser)) return RefuseUnread(connection, error);
      Request request = parser.release();

      if (websocket::is_upgrade(request)) {
        const std::string target(request.target());
        if (target.substr(0, target.find('?')) == kEventsPath) return HandOver(connection, std::move(request));
      }

      HttpExchange exchange;
      exchange.method = std::string(request.method_string());
      exchange.target = std::string(request.target());
      for (const auto& field : request) {
        exchange.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        if (field.name() == http::field::content_type) exchange.contentType = std::string(field.value());
      }
      if (!request.body().empty()) exchange.body = std::move(request.body());
      HttpReply reply;
      try {
        reply = handler(exchange);
      } catch (const std::exception& fault) {
        reply = ErrorReply(500, std::string("The host failed: ") + fault.what());
      }
      const bool keepAlive = request.keep_alive();
      if (!Write(connection, reply, request.version(), keepAlive, request.method() == http::verb::head) ||
          !keepAlive)
        return;
    }
  }

  // The WebSocket goes on on the I/O thread with the other /events clients;
  // this connection's thread ends.
  void HandOver(Connection& connection, Request request) {
    tcp::socket shared = MoveSocket(connection.stream().release_socket(), io);
    if (shared.is_open()) std::make_shared<EventSession>(std::move(shared))->Run(std::move(request), hub, limits);
  }

  // A request that could not be read: answered when the fault is the
  // request's, left when the connection itself is gone or too slow.
  void RefuseUnread(Connection& connection, const beast::error_code& error) {
    if (error == http::error::end_of_stream || !IsHttpError(error)) return;
    if (error == http::error::body_limit)
      return Refuse(connection, ErrorReply(413, "The body is larger than " + std::to_string(maxBody) + " bytes"));
    if (error == http::error::header_limit) return Refuse(connection, ErrorReply(431, "The headers are too large"));
    Refuse(connection, ErrorReply(400, "Malformed request: " + error.message()));
  }

  void Refuse(Connection& connection, const HttpReply& reply) { Write(connection, reply, 11, false, false); }

  static bool Write(Connection& connection, const HttpReply& reply, unsigned version, bool keepAlive, bool head) {
    http::response<http::string_body> response;
    response.version(version);
    response.result(reply.status);
    response.set(http::field::server, kServerName);
    const bool bodyless = reply.status < 200 || reply.status == 204 || reply.status == 304;
    if (!bodyless) response.set(http::field::content_type, reply.contentType);
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    response.keep_alive(keepAlive);
    if (!bodyless) {
      response.content_length(reply.body.size());
      if (!head) response.body() = reply.body;
    }
    return connection.Send(response);
  }
};

HttpServer::HttpServer(Handler handler, EventHub& hub, std::size_t maxBody, ServerLimits limits,
                       std::vector<std::string> allowedHosts)
    : state_(std::make_unique<State>(std::move(handler), hub, maxBody, limits, std::move(allowedHosts))) {}

HttpServer::~HttpServer() {
  Close();
  Join();
}

bool HttpServer::Start(std::uint16_t port, std::string* error) {
  beast::error_code failure;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol(), failure);
  if (!failure) acceptor.set_option(net::socket_base::reuse_address(true), failure);
  if (!failure) acceptor.bind(endpoint, failure);
  if (!failure) acceptor.listen(net::socket_base::max_listen_connections, failure);
  if (failure) {
    if (error != nullptr) *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + failure.message();
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  state_->port = acceptor.local_endpoint().port();
  state_->guard.port = state_->port;
  state_->Accept();
  state_->ioThread = std::thread([state = state_.get()] { state->io.run(); });
  return true;
}

std::uint16_t HttpServer::port() const { return state_->port; }

void HttpServer::Close() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->closing = true;
    // Wakes every thread blocked reading or writing; each then ends.
    for (int descriptor : state_->open) ::shutdown(descriptor, SHUT_RDWR);
  }
  state_->work.reset();
  state_->io.stop();
}

void HttpServer::Join() {
  {
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [this] { return state_->live == 0; });
  }
  if (state_->ioThread.joinable()) state_->ioThread.join();
  beast::error_code ignored;
  state_->acceptor.close(ignored);
}

}  // namespace Vexa::Devhost
