// The telemetry events the plug-in posts to the host (POST
// /telemetry/v1/events/NAME, its fields as the one argument), picked out of
// the stand-in host's record of REST calls, for a profile that captures them:
//
//   telemetry: {capture: true}
//
// The host answers such a post as any call it has no answer for (an empty
// success); captured, each also goes to the console and to /events:
//
//   {"name":"DevhostTelemetry","uri":"/telemetry/v1/events/loginStep","eventType":"Telemetry",
//    "data":{"step":3},"source":"plugin"}
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devhost/event_hub.h"
#include "vexa/host/rest_responder.h"

namespace Vexa::Devhost {

inline constexpr const char* kTelemetryRoute = "/telemetry/v1/events/";

class TelemetryCapture {
 public:
  // The telemetry posts among calls not taken before, in order, as /events
  // messages. Calls are told apart by their ids, which grow, so the record may
  // be cleared between two looks.
  std::vector<HubMessage> Take(const std::vector<Host::RestCall>& calls);

 private:
  std::uint64_t next_ = 0;  // the first id not taken yet
};

}  // namespace Vexa::Devhost
