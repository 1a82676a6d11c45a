#include "devhost_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

namespace Vexa::Devhost::Testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Every client connects to the IPv4 loopback address only, never to another interface.
tcp::endpoint Local(std::uint16_t port) { return {net::ip::make_address_v4("127.0.0.1"), port}; }

}  // namespace

DevhostProcess::DevhostProcess(std::vector<std::string> arguments) {
  // The program path becomes argv[0], which execve also uses as the file to run; "--port 0" makes
  // the host pick a free port and print it.
  arguments.insert(arguments.begin(), {VEXA_DEVHOST_PROGRAM, "--port", "0"});
  int input[2];
  int output[2];
  // On a pipe failure the constructor returns with pid_ -1 and port_ 0, so started() is false and
  // Stop returns -1.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
  // Made before the fork: the child only calls what is safe there.
  std::vector<char*> argv;
  // argv points into the strings of arguments, which stay alive for the whole constructor and so
  // past execve.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The host unloads the plug-in library as the client does; what the
  // library's static initialisers allocated (the C++ runtime's exception pool
  // among them) is not returned on unload, so under AddressSanitizer the leak
  // check at exit would report the library's load, not the host.
  std::string sanitizerOptions = "ASAN_OPTIONS=";
  // A caller's own settings are kept and leak detection is appended last, e.g. "halt_on_error=1"
  // becomes "ASAN_OPTIONS=halt_on_error=1:detect_leaks=0".
  if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizerOptions += std::string(given) + ":";
  sanitizerOptions += "detect_leaks=0";
  std::vector<char*> environment;
  // Any inherited ASAN_OPTIONS entry is dropped (13 is the length of "ASAN_OPTIONS="), so the
  // child sees only the combined one.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) environment.push_back(*entry);
  environment.push_back(sanitizerOptions.data());
  environment.push_back(nullptr);
  pid_ = ::fork();
  // The child moves the pipe ends onto its standard streams; dup2 clears close-on-exec on the
  // copies, so these three survive execve, and status 127 reports a failed exec.
  if (pid_ == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), environment.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  // The parent closes the child's ends first, so Collect sees end of file once the child's copies
  // of the output pipe are closed.
  input_ = input[1];
  output_ = output[0];
  reader_ = std::thread([this] { Collect(); });
  // If the line does not appear within the default ten seconds, or the host exits first, port_
  // stays 0.
  if (WaitForOutput("listening on http://127.0.0.1:")) {
    std::smatch match;
    const std::string text = Output();
    if (std::regex_search(text, match, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)")))
      port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
  }
}

// The child is killed and reaped before the reader is joined, because the reader only returns at
// end of file; output_ is closed last so Collect never reads a closed descriptor.
DevhostProcess::~DevhostProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) ::close(input_);
  if (reader_.joinable()) reader_.join();
  if (output_ >= 0) ::close(output_);
}

// A read of 0 (end of file) or -1 (error) ends the loop and sets ended_; each chunk is appended
// whole under the lock.
void DevhostProcess::Collect() {
  char bytes[4096];
  for (;;) {
    const ssize_t count = ::read(output_, bytes, sizeof bytes);
    if (count <= 0) {
      ended_ = true;
      return;
    }
    std::lock_guard lock(mutex_);
    text_.append(bytes, static_cast<std::size_t>(count));
  }
}

// A copy is returned, so callers search it without holding the lock.
std::string DevhostProcess::Output() {
  std::lock_guard lock(mutex_);
  return text_;
}

// Polls every 5 ms; once the output has ended or the deadline passed, a last check catches text
// appended after the loop's own check.
bool DevhostProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Output().find(text) == std::string::npos) {
    if (ended_ || std::chrono::steady_clock::now() > deadline) return Output().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// With signal 0 the host is asked to end through end of input; the exit is polled every 5 ms for
// up to 20 s. On timeout pid_ is kept, so the destructor still kills it.
int DevhostProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  if (signal == 0) {
    ::close(input_);
    input_ = -1;
  } else {
    ::kill(pid_, signal);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  // A host ended by a signal reports -1, and so does a second Stop, since pid_ is then -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string OwnHost(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Any exception (refused connection, broken read) leaves status 0 and empty texts; verbs Beast
// does not know are sent by name.
HttpAnswer Request(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                   const std::string& contentType, const Headers& headers) {
  HttpAnswer answer;
  try {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(Local(port));
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    if (request.method() == http::verb::unknown) request.method_string(method);
    // Host is set before the caller's headers, so a Host in headers replaces it.
    request.set(http::field::host, OwnHost(port));
    if (!body.empty()) {
      request.set(http::field::content_type, contentType);
      request.body() = body;
    }
    for (const auto& [name, value] : headers) request.set(name, value);
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    answer.status = response.result_int();
    answer.body = response.body();
    answer.contentType = std::string(response[http::field::content_type]);
  } catch (const std::exception&) {
  }
  return answer;
}

// On a failed connect the answer is empty; shutting down sending gives the server end of file on
// its read.
std::string RawExchange(std::uint16_t port, const std::string& bytes, bool closeAfterSending,
                        std::chrono::milliseconds timeout) {
  net::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  socket.connect(Local(port), error);
  if (error) return "";
  net::write(socket, net::buffer(bytes), error);
  if (closeAfterSending) socket.shutdown(tcp::socket::shutdown_send, error);
  std::string received;
  char chunk[4096];
  // Each completed read appends what came and issues the next until an error such as end of file;
  // run_for bounds the whole exchange, and what arrived by then is returned.
  std::function<void()> readMore = [&] {
    socket.async_read_some(net::buffer(chunk), [&](beast::error_code failure, std::size_t count) {
      received.append(chunk, count);
      if (!failure) readMore();
    });
  };
  readMore();
  io.run_for(timeout);
  return received;
}

// The Origin decorator must be set before the handshake to reach the upgrade request; any failure
// leaves connected_ false.
EventClient::EventClient(std::uint16_t port, const std::string& origin) {
  beast::error_code error;
  ws_.next_layer().connect(Local(port), error);
  if (!origin.empty())
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
  if (!error) ws_.handshake(OwnHost(port), "/events", error);
  connected_ = !error;
}

// Write errors are ignored; a failed send shows up in a later WaitFor.
void EventClient::Send(const std::string& text) {
  beast::error_code error;
  ws_.text(true);
  ws_.write(net::buffer(text), error);
}

// The deadline covers all messages read in this call, not each one; non-matching messages are
// consumed and dropped.
std::optional<std::string> EventClient::WaitFor(const std::vector<std::string>& parts,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (connected_) {
    bool done = false;
    beast::error_code error;
    ws_.async_read(buffer_, [&](beast::error_code failure, std::size_t) {
      error = failure;
      done = true;
    });
    // The context stops when it runs out of work, so it is restarted before each read.
    io_.restart();
    io_.run_until(deadline);
    if (!done || error) {
      // The stream is of no use after a cancelled read.
      connected_ = false;
      beast::error_code ignored;
      ws_.next_layer().close(ignored);
      io_.restart();
      // The cancelled handler must run before returning, since it writes done and error on this
      // stack frame; afterwards every WaitFor returns none at once.
      io_.run();
      return std::nullopt;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    bool all = true;
    // Each part must occur as a substring; an empty parts list accepts the first message.
    for (const std::string& part : parts) all = all && text.find(part) != std::string::npos;
    if (all) return text;
  }
  return std::nullopt;
}

}  // namespace Vexa::Devhost::Testing
