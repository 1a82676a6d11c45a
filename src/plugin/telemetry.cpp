// Telemetry: one synchronous POST to the host per event, its result handed
// back as a future that is already ready, so that callers treat telemetry
// like any other asynchronous operation.
#include <future>

#include "vexa/plugin/app_module.h"
#include "vexa/plugin/rest_client.h"
#include "vexa/plugin/runtime_messages.h"

namespace Vexa {

std::future<MaybeType<Failure, void>> AppModule::SendTelemetry(
    const std::string& eventName, const std::vector<std::pair<std::string, BindingProperty>>& fields) {
  // The event name goes into the URL as it is, unescaped.
  const std::string url = RuntimeMessages::kTelemetryRoute + eventName;
  BindingProperty structure;
  structure.MakeStructure();
  for (const auto& [name, value] : fields) structure.GetField(name).Assign(value);

  std::promise<MaybeType<Failure, void>> promise;
  promise.set_value(Execute(HttpMethod::Post, url, structure));
  return promise.get_future();
}

}  // namespace Vexa
