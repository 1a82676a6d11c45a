/*
 * Builds the flat request records for the host's REST entry and reads its answers. FlatArguments
 * owns the host values in its argument records and destroys them; FlatText copies a text into an
 * owned string value. SendFlat fills a zeroed request, calls HostRequest and turns an error text
 * into a Failure; ReadAnswer then converts either the inline body value or a stream read in
 * 4096-byte chunks and parsed as JSON. AnswerDone closes a stream that was not taken and releases
 * the response record.
 */
#include "vexa/plugin/rest_client.h"

#include <algorithm>
#include <cstring>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/codecs/json.h"

namespace Vexa {
namespace RestClientDetail {
namespace {

// The size of each stream read.
constexpr std::uint32_t kStreamChunk = 4096;
// The expected length is only the host's hint: room is set aside for at most
// this much ahead, and the text grows as the stream really delivers.
constexpr std::uint32_t kStreamReservationLimit = 1u << 20;

// Closes the stream once, whatever way the reading ends.
class CloseOnExit {
 public:
  // A null close function makes the destructor do nothing.
  CloseOnExit(RestStreamClose close, void* stream) noexcept : close_(close), stream_(stream) {}
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;
  ~CloseOnExit() {
    if (close_ != nullptr) close_(stream_);
  }

 private:
  RestStreamClose close_;
  void* stream_;
};

}  // namespace

AnswerDone::~AnswerDone() {
  const RestStreamRead read = response_.streamRead;
  const RestStreamClose close = response_.streamClose;
  // The stream is closed here only when no reader took it and both stream functions are set;
  // release runs last and gets the record itself.
  if (!streamTaken_ && read != nullptr && close != nullptr) close(response_.streamContext);
  const RestResponseRelease release = response_.release;
  if (release != nullptr) release(&response_);
}

Failure RequestFailure(const char* format, HttpMethod method, const std::string& url, std::string_view error,
                       std::int32_t code) {
  return Failure(format, {NamedValue(MethodText(method)), NamedValue(url), NamedValue(error)}, code);
}

FlatArguments::~FlatArguments() {
  for (RestArgument& record : records_) {
    HostValue value;
    // The value sits in the record as bytes at its offset; they are copied into a HostValue before
    // DestroyHostValue frees it.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offsetof(RestArgument, value), sizeof value);
    DestroyHostValue(value);
  }
}

void FlatArguments::Add(const HostValue& value) {
  RestArgument& record = records_.emplace_back();
  // Argument records carry no name.
  record.name = nullptr;
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + offsetof(RestArgument, value), &value, sizeof value);
}

HostValue FlatText(std::string_view text) {
  // The text is cut at its first NUL, so "ab\0c" becomes "ab"; without a NUL find gives npos and
  // min keeps the whole size.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // The value model's allocator, which DestroyHostValue frees with.
  auto* copy = static_cast<char*>(::operator new(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  HostValue value{};
  value.kind = static_cast<std::uint32_t>(HostValueKind::OwnedString);
  // The count leaves out the terminator.
  value.span = {copy, static_cast<std::uint32_t>(text.size())};
  return value;
}

bool TextAnswer(const RestResponseRecord& response, std::string& text) {
  const RestStreamRead read = response.streamRead;
  // Only an inline string body gives true; a streamed answer or a body of another kind gives false
  // and leaves text unchanged.
  if (read != nullptr) return false;
  HostValue body;
  std::memcpy(&body, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
              sizeof body);
  if (body.kind != static_cast<std::uint32_t>(HostValueKind::BorrowedString) &&
      body.kind != static_cast<std::uint32_t>(HostValueKind::OwnedString))
    return false;
  if (body.span.data == nullptr) {
    text.clear();
  } else {
    text.assign(static_cast<const char*>(body.span.data), body.span.count);
  }
  return true;
}

}  // namespace RestClientDetail

MaybeType<Failure, void> AppModule::SendFlat(RestResponseRecord& response, HttpMethod method, const std::string& url,
                                             const RestClientDetail::FlatArguments& records) {
  RestRequestRecord request;
  // Zeroed so every field not set below reaches the host as zero.
  std::memset(&request, 0, sizeof request);
  request.method = NormalizedMethodCode(static_cast<std::int32_t>(method));
  request.url = url.c_str();
  request.arguments = records.data();
  request.argumentCount = records.count();
  request.moduleHandle = moduleHandle_;
  HostRequest(&response, &request);

  // Only the error text decides failure: a status with no error is success here, and the status
  // becomes the Failure's code.
  const char* error = response.error;
  if (error != nullptr)
    return RestClientDetail::RequestFailure(RuntimeMessages::kErrorResponse, method, url, error, response.status);
  return {};
}

MaybeType<Failure, BindingProperty> AppModule::ReadAnswer(const RestResponseRecord& response, HttpMethod method,
                                                          const std::string& url) {
  using RestClientDetail::RequestFailure;
  const RestStreamRead read = response.streamRead;
  if (read == nullptr) {
    HostValue body;
    std::memcpy(&body, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
                sizeof body);
    BindingResult converted = FromHostValue(body, RuntimeMessages::kResultName);
    if (converted.Failed())
      return RequestFailure(RuntimeMessages::kErrorConvertingResponse, method, url, converted.ErrorMessage(), 0);
    return MaybeType<Failure, BindingProperty>(std::move(converted.Value()));
  }

  void* const stream = response.streamContext;
  std::string text;
  bool readError = false;
  {
    // In this inner scope the stream closes before parsing, and also when a read error breaks the
    // loop.
    const RestClientDetail::CloseOnExit close(response.streamClose, stream);
    const std::uint32_t expected = response.expectedLength;
    // An expected length of 5,000,000 reserves 1 MiB; 1000 reserves 1000.
    text.reserve(std::min(expected, RestClientDetail::kStreamReservationLimit));
    char buffer[RestClientDetail::kStreamChunk];
    std::uint8_t more = 0;
    do {
      std::uint32_t count = RestClientDetail::kStreamChunk;
      more = 0;
      // count goes in as the room left and comes back as the bytes read; more is reset first, so a
      // read that does not set it ends the loop. A zero result is a read failure.
      if (read(stream, buffer, &count, &more) == 0) {
        readError = true;
        break;
      }
      // A count beyond the buffer is the host's mistake; only the buffer is
      // ours to read.
      count = std::min(count, RestClientDetail::kStreamChunk);
      text.append(buffer, count);
      // A short piece with more to come: let the host produce the rest.
      if (count < RestClientDetail::kStreamChunk && more != 0) Yield();
    } while (more != 0);
  }
  if (readError)
    return RequestFailure(RuntimeMessages::kErrorReadingStream, method, url, RuntimeMessages::kStreamReadError, 0);
  // The text is parsed only once every piece has arrived; a read error is reported before any
  // parsing.
  BindingResult parsed = FromJson(text);
  if (parsed.Failed())
    return RequestFailure(RuntimeMessages::kErrorReadingStream, method, url, parsed.ErrorMessage(), 0);
  return MaybeType<Failure, BindingProperty>(std::move(parsed.Value()));
}

}  // namespace Vexa
