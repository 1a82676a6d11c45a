// The module's REST calls to the host: SendRequest, Request<T> and Execute
// (declared and described in plugin/app_module.h).
//
//   MaybeType<Failure, Api::LoginSession> session =
//       module.Request<Api::LoginSession>(HttpMethod::Get, "/qel-login/v1/session");
//   MaybeType<Failure, void> sent = module.Execute(HttpMethod::Post, "/telemetry/v1/events/x", fields);
//
// The host answers synchronously. An answer comes inline, as a value, or as a
// stream that is read in 4096-byte pieces and parsed as JSON; between short
// pieces, while more may follow, the module yields to the host. The stream is
// closed, and the answer released, exactly once on every path once the host
// has answered (an answer whose stream is not read, because the call failed
// or its body is ignored, has the stream closed unread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/rest_records.h"
#include "binding/conversion.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "binding/type_registry.h"
#include "plugin/app_module.h"
#include "plugin/runtime_messages.h"
#include "rest/http_method.h"

namespace Vexa {
namespace RestClientDetail {

// Finishes with the host's answer at the end of a scope: closes a stream that
// was never read (the host frees it only through its close function), then
// calls the record's release function, when set, once.
class AnswerDone {
 public:
  explicit AnswerDone(RestResponseRecord& response) noexcept : response_(response) {}
  AnswerDone(const AnswerDone&) = delete;
  AnswerDone& operator=(const AnswerDone&) = delete;
  ~AnswerDone();

  // The stream is being read, and is closed by its reader.
  void StreamTaken() noexcept { streamTaken_ = true; }

 private:
  RestResponseRecord& response_;
  bool streamTaken_ = false;
};

// One of the client's failures: `format` with {method}, {url} and {error}
// kept as the failure's named parameters.
Failure RequestFailure(const char* format, HttpMethod method, const std::string& url, std::string_view error,
                       std::int32_t code);

}  // namespace RestClientDetail

template <class... Args>
MaybeType<Failure, void> AppModule::SendRequest(RestResponseRecord& response, HttpMethod method, const std::string& url,
                                                const Args&... arguments) {
  response = RestResponseRecord{};
  std::vector<BindingProperty> values;
  values.reserve(sizeof...(Args));
  bool failed = false;
  std::string error;
  const TypeRegistry& registry = typeRegistry();
  // In the order given; the first argument that does not convert stops the
  // request before anything reaches the host.
  [[maybe_unused]] auto convert = [&](const auto& argument) {
    if (failed) return;
    BindingResult converted = ToValue(argument, registry);
    if (converted.Failed()) {
      failed = true;
      error = converted.ErrorMessage();
      return;
    }
    values.push_back(std::move(converted.Value()));
  };
  (convert(arguments), ...);
  if (failed) return RestClientDetail::RequestFailure(RuntimeMessages::kRequestNotSent, method, url, error, 400);
  return SendConverted(response, method, url, values);
}

template <class T, class... Args>
MaybeType<Failure, T> AppModule::Request(HttpMethod method, const std::string& url, const Args&... arguments) {
  RestResponseRecord response{};
  RestClientDetail::AnswerDone done(response);
  MaybeType<Failure, void> sent = SendRequest(response, method, url, arguments...);
  if (sent.HasFailure()) return std::move(sent).GetFailure();
  done.StreamTaken();
  MaybeType<Failure, BindingProperty> answer = ReadAnswer(response, method, url);
  if (answer.HasFailure()) return std::move(answer).GetFailure();
  T value{};
  BindingResult converted = FromValue(value, answer.Value(), RuntimeMessages::kResultName, typeRegistry());
  if (converted.Failed())
    return RestClientDetail::RequestFailure(RuntimeMessages::kErrorConvertingResponse, method, url,
                                            converted.ErrorMessage(), 0);
  return MaybeType<Failure, T>(std::move(value));
}

template <class... Args>
MaybeType<Failure, void> AppModule::Execute(HttpMethod method, const std::string& url, const Args&... arguments) {
  RestResponseRecord response{};
  RestClientDetail::AnswerDone done(response);
  return SendRequest(response, method, url, arguments...);
}

}  // namespace Vexa
