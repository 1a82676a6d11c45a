/*
 * Picks the telemetry posts out of the host's record of REST calls and remembers the first id not
 * yet seen, so each call is taken once even if the record is cleared between looks.
 */
#include "tools/devhost/telemetry_capture.h"

#include <string>

#include "vexa/abi/http_method.h"

namespace Vexa::Devhost {

std::vector<HubMessage> TelemetryCapture::Take(const std::vector<Host::RestCall>& calls) {
  std::vector<HubMessage> messages;
  for (const Host::RestCall& call : calls) {
    // Calls with an id below next_ were seen before; next_ advances for every new call, whether it
    // is telemetry or not.
    if (call.id < next_) continue;
    next_ = call.id + 1;
    if (call.method != static_cast<std::uint32_t>(MethodCode(HttpMethod::Post)) ||
        call.url.rfind(kTelemetryRoute, 0) != 0)
      continue;
    // A post without arguments gets empty fields, and only the first argument is used.
    const Host::FlatValue fields = call.arguments.empty() ? Host::FlatValue::Map({}) : call.arguments.front();
    messages.push_back({kTelemetryEvent, call.url, "Telemetry", fields, "plugin"});
  }
  return messages;
}

}  // namespace Vexa::Devhost
