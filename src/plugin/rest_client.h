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
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa/abi/rest_records.h"
#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/runtime_messages.h"
#include "vexa/rest/http_method.h"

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

// The argument records of one request, each with its flat value; the values
// are destroyed with the records, after the host has answered.
class FlatArguments {
 public:
  FlatArguments() = default;
  FlatArguments(const FlatArguments&) = delete;
  FlatArguments& operator=(const FlatArguments&) = delete;
  ~FlatArguments();

  void Reserve(std::size_t count) { records_.reserve(count); }
  // Takes over `value` and what it owns.
  void Add(const HostValue& value);

  const RestArgument* data() const noexcept { return records_.empty() ? nullptr : records_.data(); }
  std::uint32_t count() const noexcept { return static_cast<std::uint32_t>(records_.size()); }

 private:
  std::vector<RestArgument> records_;
};

// What ToHostValue makes of a text value: an owned copy up to its first NUL.
HostValue FlatText(std::string_view text);

// An inline text answer as it is (what its value would convert to a text
// as); false for any other answer.
bool TextAnswer(const RestResponseRecord& response, std::string& text);

// The flat value of one argument, or false with the conversion's message.
// Texts, integers and truth values are written straight into the form
// ToHostValue gives their values; anything else goes through its value.
template <class T>
bool Flatten(const T& argument, const TypeRegistry& registry, HostValue& flat, std::string& error) {
  flat = HostValue{};
  if constexpr (std::is_same_v<T, std::string>) {
    flat = FlatText(argument);
  } else if constexpr (std::is_same_v<T, bool>) {
    flat.kind = static_cast<std::uint32_t>(HostValueKind::Bool);
    flat.boolean = argument ? 1 : 0;
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
    flat.kind = static_cast<std::uint32_t>(HostValueKind::Signed);
    flat.signedValue = argument;
  } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
    flat.kind = static_cast<std::uint32_t>(HostValueKind::Unsigned);
    flat.unsignedValue = argument;
  } else {
    BindingResult converted = ToValue(argument, registry);
    if (converted.Failed()) {
      error = converted.ErrorMessage();
      return false;
    }
    flat = ToHostValue(converted.Value(), &registry);
  }
  return true;
}

}  // namespace RestClientDetail

template <class... Args>
MaybeType<Failure, void> AppModule::SendRequest(RestResponseRecord& response, HttpMethod method, const std::string& url,
                                                const Args&... arguments) {
  response = RestResponseRecord{};
  RestClientDetail::FlatArguments flat;
  flat.Reserve(sizeof...(Args));
  bool failed = false;
  std::string error;
  const TypeRegistry& registry = typeRegistry();
  // In the order given; the first argument that does not convert stops the
  // request before anything reaches the host.
  [[maybe_unused]] auto add = [&](const auto& argument) {
    if (failed) return;
    HostValue value;
    if (!RestClientDetail::Flatten(argument, registry, value, error)) {
      failed = true;
      return;
    }
    flat.Add(value);
  };
  (add(arguments), ...);
  if (failed) return RestClientDetail::RequestFailure(RuntimeMessages::kRequestNotSent, method, url, error, 400);
  return SendFlat(response, method, url, flat);
}

template <class T, class... Args>
MaybeType<Failure, T> AppModule::Request(HttpMethod method, const std::string& url, const Args&... arguments) {
  RestResponseRecord response{};
  RestClientDetail::AnswerDone done(response);
  MaybeType<Failure, void> sent = SendRequest(response, method, url, arguments...);
  if (sent.HasFailure()) return std::move(sent).GetFailure();
  if constexpr (std::is_same_v<T, std::string>) {
    if (std::string text; RestClientDetail::TextAnswer(response, text)) return MaybeType<Failure, T>(std::move(text));
  }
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
