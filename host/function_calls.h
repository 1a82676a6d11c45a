// Calling one of the plug-in's REST functions the way the client does: build
// the request record (method, path with its query, direct arguments, headers,
// body and its content type, the function's dispatch context), call the
// function's dispatch entry with an empty response record, read the answer,
// pull a streamed answer to its end and close it, then release the record.
//
//   FunctionRequest request = FunctionRequest::Get("/items/7?limit=3");
//   FunctionAnswer answer = CallDispatchEntry(entry.dispatch, entry.context, request);
//   if (answer.failed) ... answer.error, answer.status ...
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/abi/rest_records.h"
#include "vexa/host/flat_value.h"

namespace Vexa::Host {

// A direct argument: named, or positional when the name is absent.
struct FunctionArgument {
  std::optional<std::string> name;
  FlatValue value;
};

struct FunctionRequest {
  std::int32_t method = MethodCode(HttpMethod::Get);
  std::optional<std::string> methodText;  // sent with HttpMethod::Other
  std::string path;                       // may end in "?" and a query
  std::vector<FunctionArgument> arguments;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> contentType;
  std::optional<std::string> body;  // sent NUL-terminated; the length excludes the NUL
  std::uint32_t word = 0;           // handed unchanged to the handler

  static FunctionRequest Get(std::string path) { return With(2, std::move(path)); }
  static FunctionRequest Post(std::string path) { return With(6, std::move(path)); }
  static FunctionRequest With(std::int32_t method, std::string path) {
    FunctionRequest request;
    request.method = method;
    request.path = std::move(path);
    return request;
  }
  FunctionRequest& Body(std::string type, std::string bytes) {
    contentType = std::move(type);
    body = std::move(bytes);
    return *this;
  }
  FunctionRequest& Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  FunctionRequest& Argument(std::optional<std::string> argumentName, FlatValue value) {
    arguments.push_back({std::move(argumentName), std::move(value)});
    return *this;
  }
};

struct FunctionAnswer {
  bool failed = false;
  std::string error;
  std::uint8_t flags = 0;
  std::int32_t code = 0;
  std::int32_t status = 0;
  std::string statusText;
  bool statusTextNull = false;
  std::vector<std::pair<std::string, std::string>> headers;
  FlatValue value;
  std::string valueProblem;  // set when the answer value could not be read
  // A streamed answer, read to its end.
  bool streamed = false;
  std::uint32_t streamLength = 0;
  std::string streamBody;
  bool streamFailed = false;
  // The record came back with a release function, and it was called.
  bool released = false;
};

// A readable form for test messages: status, error or value, stream.
std::ostream& operator<<(std::ostream& out, const FunctionAnswer& answer);

// Calls `dispatch` with a request record for `request` carrying `context`.
FunctionAnswer CallDispatchEntry(RestDispatchFunction dispatch, const void* context, const FunctionRequest& request);

}  // namespace Vexa::Host
