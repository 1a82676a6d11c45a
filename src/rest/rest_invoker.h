// The invoker of a REST function: converts the bound argument values to the
// handler's native parameters, runs the handler and stores its result record
// in the call state.
//
// RestFunctionInvoker<Handler, R, Args...> is the one implementation; route
// registration (route_registration.h) creates it for any handler whose answer
// is a RemotingTypedResult<T> and whose parameters the native conversion
// supports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property.h"
#include "vexa/rest/call_state.h"
#include "vexa/rest/remoting_result.h"

namespace Vexa {

// A call between its two steps: the converted native parameters.
class PendingCall {
 public:
  virtual ~PendingCall() = default;
};

class RestInvoker {
 public:
  RestInvoker() = default;
  RestInvoker(const RestInvoker&) = delete;
  RestInvoker& operator=(const RestInvoker&) = delete;

  // Converts `arguments` (one per parameter, in order) to native values; a
  // conversion failure fails `call`. The handle is returned either way and
  // must be given to Release.
  virtual PendingCall* Invoke(CallState& call, std::span<BindingProperty> arguments, std::uint32_t hostWord) = 0;
  // Runs the handler and stores its result record in `call`.
  virtual void Complete(CallState& call, PendingCall* pending, std::uint32_t hostWord) = 0;
  virtual void Release(PendingCall* pending) noexcept = 0;
  virtual ~RestInvoker() = default;
};

namespace InvokerDetail {

template <class T>
struct ResultValue;
template <class T>
struct ResultValue<RemotingTypedResult<T>> {
  using Type = T;
};

// Stores the handler's result record and, on success, its value.
template <class T>
void StoreResult(CallState& call, RemotingTypedResult<T>& answer, const TypeRegistry& registry) {
  RemotingResult& record = answer.result;
  call.flags = record.flags;
  call.code = record.code;
  call.status = std::move(record.status);
  if (!record.success) {
    call.SetFailure(record.message);
    record.stream.Drop();
    return;
  }
  BindingResult value = ToValue(answer.value, registry);
  if (value.Failed()) {
    call.SetFailure(value.ErrorMessage());
    record.stream.Drop();
    return;
  }
  call.result = std::move(value);
  call.stream = std::move(record.stream);
}

}  // namespace InvokerDetail

template <class Handler, class R, class... Args>
class RestFunctionInvoker final : public RestInvoker {
 public:
  using Parameters = std::tuple<std::remove_cvref_t<Args>...>;

  RestFunctionInvoker(Handler handler, const FunctionDescriptor* function)
      : handler_(std::move(handler)), function_(function) {}

  PendingCall* Invoke(CallState& call, std::span<BindingProperty> arguments, std::uint32_t) override {
    auto* pending = new Pending();
    Convert(call, pending->parameters, arguments, std::index_sequence_for<Args...>{});
    return pending;
  }

  void Complete(CallState& call, PendingCall* pending, std::uint32_t) override {
    if (pending == nullptr) return;
    auto& parameters = static_cast<Pending*>(pending)->parameters;
    R answer = std::apply([this](auto&... values) { return handler_(std::move(values)...); }, parameters);
    InvokerDetail::StoreResult(call, answer, *function_->registry);
  }

  void Release(PendingCall* pending) noexcept override { delete static_cast<Pending*>(pending); }

 private:
  struct Pending final : PendingCall {
    Parameters parameters;
  };

  template <std::size_t... I>
  void Convert([[maybe_unused]] CallState& call, [[maybe_unused]] Parameters& parameters,
               [[maybe_unused]] std::span<BindingProperty> arguments, std::index_sequence<I...>) {
    (ConvertOne<I>(call, std::get<I>(parameters), arguments), ...);
  }

  template <std::size_t I, class P>
  void ConvertOne(CallState& call, P& native, std::span<BindingProperty> arguments) {
    if (call.Failed() || I >= arguments.size() || I >= function_->arguments.size()) return;
    BindingResult converted = FromValue(native, arguments[I], function_->arguments[I].name, *function_->registry);
    if (converted.Failed()) call.SetFailure(converted.ErrorMessage());
  }

  Handler handler_;
  const FunctionDescriptor* function_;
};

}  // namespace Vexa
