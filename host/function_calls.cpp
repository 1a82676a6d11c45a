/*
 * Runs one plug-in REST function end to end in CallDispatchEntry. Every argument, argument name
 * and header is copied into a local FlatValueStore, so the request record points only at that
 * store, at the request itself and at two local vectors, all of which outlive the dispatch call.
 * The answer is then copied out of the response record field by field, its value read, any stream
 * drained and closed, and the record released last.
 */
#include "vexa/host/function_calls.h"

#include <cstring>

namespace Vexa::Host {
namespace {

// The size of the buffer the client reads a streamed answer with.
constexpr std::uint32_t kStreamBuffer = 4096;

void ReadStream(const RestResponseRecord& response, FunctionAnswer& answer) {
  answer.streamed = true;
  answer.streamLength = response.expectedLength;
  RestStreamRead read = response.streamRead;
  void* context = response.streamContext;
  std::vector<char> buffer(kStreamBuffer);
  for (;;) {
    std::uint32_t count = kStreamBuffer;
    std::uint8_t more = 0;
    // count goes in as the buffer size and comes back as the bytes written; a zero return marks
    // the stream failed and stops the loop, keeping what was already read.
    if (read(context, buffer.data(), &count, &more) == 0) {
      answer.streamFailed = true;
      break;
    }
    // Clamped to the buffer, so a count reported above 4096 never reads past it.
    answer.streamBody.append(buffer.data(), count < kStreamBuffer ? count : kStreamBuffer);
    if (more == 0) break;
  }
  // Closed after the loop whether it ended normally or by failure.
  if (response.streamClose != nullptr) response.streamClose(context);
}

}  // namespace

FunctionAnswer CallDispatchEntry(RestDispatchFunction dispatch, const void* context, const FunctionRequest& request) {
  FunctionAnswer answer;
  FlatValueStore store;
  std::vector<RestArgument> arguments;
  arguments.reserve(request.arguments.size());
  for (const FunctionArgument& argument : request.arguments) {
    RestArgument flat{};
    flat.name = argument.name ? store.Keep(*argument.name) : nullptr;
    flat.value = store.Write(argument.value);
    arguments.push_back(flat);
  }
  std::vector<RestHeader> headers;
  for (const auto& [name, value] : request.headers) headers.push_back({store.Keep(name), store.Keep(value)});

  RestRequestRecord record{};
  record.method = request.method;
  record.url = request.path.c_str();
  record.arguments = arguments.empty() ? nullptr : arguments.data();
  record.argumentCount = static_cast<std::uint32_t>(arguments.size());
  record.dispatchContext = context;
  record.headers = headers.empty() ? nullptr : headers.data();
  record.headerCount = static_cast<std::uint32_t>(headers.size());
  record.contentType = request.contentType ? request.contentType->c_str() : nullptr;
  record.body = request.body ? request.body->c_str() : nullptr;
  record.bodyLength = request.body ? static_cast<std::uint32_t>(request.body->size()) : 0;
  record.moduleHandle = request.word;
  record.methodText = request.methodText ? request.methodText->c_str() : nullptr;

  RestResponseRecord response;
  // Zeroed so anything the dispatch leaves unset reads as null or 0: a null streamRead means no
  // stream, a null release means nothing to release.
  std::memset(&response, 0, sizeof response);
  dispatch(&response, &record);

  answer.failed = response.failed != 0;
  if (response.error != nullptr) answer.error = response.error;
  answer.flags = response.flags;
  answer.code = response.code;
  answer.status = response.status;
  answer.statusTextNull = response.statusText == nullptr;
  if (response.statusText != nullptr) answer.statusText = response.statusText;
  if (response.headers != nullptr) {
    for (std::uint32_t i = 0; i < response.headerCount; ++i) {
      RestHeader header;
      // Copied out from each header's byte position instead of indexing the array, and null texts
      // become empty strings.
      std::memcpy(&header, reinterpret_cast<const unsigned char*>(response.headers) + i * sizeof header, sizeof header);
      answer.headers.emplace_back(header.name != nullptr ? header.name : "",
                                  header.value != nullptr ? header.value : "");
    }
  }
  FlatReadResult value = ReadFlatValue(response.value);
  answer.value = std::move(value.value);
  answer.valueProblem = std::move(value.problem);
  if (response.streamRead != nullptr) ReadStream(response, answer);
  // Release comes after every field, header, value and stream byte of the record has been read.
  if (response.release != nullptr) {
    response.release(&response);
    answer.released = true;
  }
  return answer;
}

}  // namespace Vexa::Host
