// Calls to server services through the host's service proxy (declared and
// described in plugin/app_module.h).
//
//   auto reply = module.Await(module.ServiceProxyRequest<Api::DeviceResponse>(
//       "avs.accountverification", "device", BindingProperty()));
//
// A request is a POST to the host's uuid route with the service, the method,
// the module's handle and the payload as JSON; the host answers with a uuid,
// and the answer arrives later as an "OnServiceProxyUuidEvent" carrying that
// uuid, possibly before the uuid itself has come back. The module's
// ServiceProxyRequests (plugin/service_proxy_requests.h) keeps each request
// until its answer pairs with it; Shutdown completes every request still in
// flight with the failure "Finalizing".
#pragma once

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/codecs/json.h"
#include "vexa/plugin/app_module.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {

template <class T>
std::string AppModule::StartServiceProxyRequest(const std::string& service, const std::string& method, const T& payload,
                                                ServiceProxyCompletion completion) {
  if (finalizing()) return RuntimeMessages::kFinalizing;
  BindingResult converted = ToValue(payload, typeRegistry());
  if (converted.Failed())
    return std::string(Failure(RuntimeMessages::kPayloadNotConverted, {NamedValue(StaticType::Name<T>())}).Message());
  return serviceProxy_.Start(service, method, ToJson(converted.Value(), &typeRegistry()), std::move(completion));
}

template <class R>
void AppModule::CallServiceProxy(const std::string& service, const std::string& method, const BindingProperty& payload,
                                 std::function<void(MaybeType<Failure, R>)> done) {
  auto shared = std::make_shared<std::function<void(MaybeType<Failure, R>)>>(std::move(done));
  std::string reason =
      StartServiceProxyRequest(service, method, payload, [this, shared](const PluginServiceProxyResponse& response) {
        if (!response.error.empty()) {
          (*shared)(MaybeType<Failure, R>(Failure(response.error)));
          return;
        }
        (*shared)(DeserializeResponse<R>(response));
      });
  if (reason.empty()) return;
  // The caller hears of a failed start from a later host call, never from
  // inside its own.
  ScheduleCallback(
      service + "." + method,
      [shared, reason = std::move(reason)] { (*shared)(MaybeType<Failure, R>(Failure(reason))); },
      SteadyNowNanoseconds());
}

template <class R, class T>
std::future<MaybeType<Failure, R>> AppModule::ServiceProxyRequest(const std::string& service, const std::string& method,
                                                                  const T& payload) {
  auto promise = std::make_shared<std::promise<MaybeType<Failure, R>>>();
  std::future<MaybeType<Failure, R>> future = promise->get_future();
  std::string reason =
      StartServiceProxyRequest(service, method, payload, [this, promise](const PluginServiceProxyResponse& response) {
        if (!response.error.empty()) {
          promise->set_value(MaybeType<Failure, R>(Failure(response.error)));
          return;
        }
        promise->set_value(DeserializeResponse<R>(response));
      });
  if (!reason.empty()) promise->set_value(MaybeType<Failure, R>(Failure(std::move(reason))));
  return future;
}

template <class T>
MaybeType<Failure, T> AppModule::DeserializeResponse(const PluginServiceProxyResponse& response) const {
  BindingResult parsed = FromJson(response.payload);
  if (parsed.Succeeded()) {
    T value{};
    BindingResult converted = FromValue(value, parsed.Value(), RuntimeMessages::kValueName, typeRegistry());
    if (converted.Succeeded()) return MaybeType<Failure, T>(std::move(value));
  }
  return Failure(RuntimeMessages::kPayloadNotDeserialized,
                 {NamedValue(response.payload), NamedValue(StaticType::Name<T>())});
}

}  // namespace Vexa
