#include "tools/devhost/http_server.h"

#include <sys/socket.h>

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
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/devhost/event_hub.h"
#include "tools/devhost/json_value.h"

namespace Vexa::Devhost {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr const char* kServerName = "vexa-devhost";
// Beyond this many connections at once new ones are closed unanswered.
constexpr std::size_t kMaxConnections = 1024;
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

  void Run(Request request, EventHub& hub) {
    request_ = std::move(request);
    ws_.read_message_max(kMaxClientMessage);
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
      if (self->closed_ || !self->Wants(name)) return;
      if (self->queue_.size() >= kMaxQueued) {
        self->closed_ = true;
        beast::error_code ignored;
        self->ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
        return;
      }
      self->queue_.push_back(message);
      self->Flush();
    });
  }

 private:
  bool Wants(const std::string& name) const { return all_ || names_.count(name) != 0; }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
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

  void Queue(const HubMessage& message) {
    queue_.push_back(std::make_shared<const std::string>(MessageText(message)));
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

  websocket::stream<tcp::socket> ws_;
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

}  // namespace

struct HttpServer::State {
  Handler handler;
  EventHub& hub;
  std::size_t maxBody;

  net::io_context io{1};
  net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::thread ioThread;
  std::uint16_t port = 0;

  std::mutex mutex;
  std::condition_variable finished;
  bool closing = false;
  std::size_t live = 0;
  std::set<int> open;  // descriptors of connections being served

  State(Handler handlerIn, EventHub& hubIn, std::size_t maxBodyIn)
      : handler(std::move(handlerIn)), hub(hubIn), maxBody(maxBodyIn) {}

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
      if (closing || live >= kMaxConnections) return;  // the socket closes here
      ++live;
      open.insert(descriptor);
    }
    std::thread([this, socket = std::move(socket)]() mutable { Connection(std::move(socket)); }).detach();
  }

  void Connection(tcp::socket socket) {
    const int descriptor = socket.native_handle();
    bool handedOver = false;
    try {
      handedOver = Serve(socket);
    } catch (const std::exception&) {
      // Out of memory while reading or answering: this connection ends.
    }
    std::lock_guard lock(mutex);
    open.erase(descriptor);
    if (!handedOver) {
      beast::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
    --live;
    finished.notify_all();
  }

  // Serves requests until the client or an error ends the connection; true
  // when the socket went on to a WebSocket session.
  bool Serve(tcp::socket& socket) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(maxBody);
      beast::error_code error;
      http::read_header(socket, buffer, parser, error);
      if (error) return RefuseUnread(socket, error);
      if (parser.content_length() && *parser.content_length() > maxBody)
        return Refuse(socket, ErrorReply(413, "The body is larger than " + std::to_string(maxBody) + " bytes"));
      if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
        http::write(socket, proceed, error);
        if (error) return false;
      }
      if (!parser.is_done()) {
        http::read(socket, buffer, parser, error);
        if (error) return RefuseUnread(socket, error);
      }
      Request request = parser.release();

      if (websocket::is_upgrade(request)) {
        const std::string target(request.target());
        if (target.substr(0, target.find('?')) == kEventsPath) {
          {
            std::lock_guard lock(mutex);
            open.erase(socket.native_handle());
          }
          std::make_shared<EventSession>(std::move(socket))->Run(std::move(request), hub);
          return true;
        }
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
      if (!Write(socket, reply, request.version(), keepAlive, request.method() == http::verb::head) || !keepAlive)
        return false;
    }
  }

  // A request that could not be read: answered when the fault is the
  // request's, left when the connection itself is gone.
  bool RefuseUnread(tcp::socket& socket, const beast::error_code& error) {
    if (error == http::error::end_of_stream || !IsHttpError(error)) return false;
    if (error == http::error::body_limit)
      return Refuse(socket, ErrorReply(413, "The body is larger than " + std::to_string(maxBody) + " bytes"));
    if (error == http::error::header_limit) return Refuse(socket, ErrorReply(431, "The headers are too large"));
    return Refuse(socket, ErrorReply(400, "Malformed request: " + error.message()));
  }

  bool Refuse(tcp::socket& socket, const HttpReply& reply) {
    Write(socket, reply, 11, false, false);
    return false;
  }

  static bool Write(tcp::socket& socket, const HttpReply& reply, unsigned version, bool keepAlive, bool head) {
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
    beast::error_code error;
    http::write(socket, response, error);
    return !error;
  }
};

HttpServer::HttpServer(Handler handler, EventHub& hub, std::size_t maxBody)
    : state_(std::make_unique<State>(std::move(handler), hub, maxBody)) {}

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
