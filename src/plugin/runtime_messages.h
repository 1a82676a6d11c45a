// The runtime's own texts: failure messages (named templates, so that a
// Failure keeps its {method}, {url} and {error}), log lines, wait labels and
// fixed names. Tests compare against these same constants.
#pragma once

namespace Vexa::RuntimeMessages {

// The host REST client.
inline constexpr const char* kRequestNotSent =
    "Request not sent: Error converting parameters for {method} {url}: {error}";
inline constexpr const char* kErrorResponse = "Error response for {method} {url}: {error}";
inline constexpr const char* kErrorConvertingResponse = "Error converting response for {method} {url}: {error}";
inline constexpr const char* kErrorReadingStream = "Error reading streamed response for {method} {url}: {error}";
inline constexpr const char* kStreamReadError = "Stream read error";

// The service proxy.
inline constexpr const char* kFinalizing = "Finalizing";
inline constexpr const char* kPayloadNotConverted =
    "Failed to convert type {type} to BindingProperty for serialization";
inline constexpr const char* kPayloadNotDeserialized =
    "Failed to deserialize response payload \"{payload}\" to a {type}";
inline constexpr const char* kServiceProxyRoute = "/qel-login/v1/service-proxy-uuid-requests";
inline constexpr const char* kServiceProxyUuidEvent = "OnServiceProxyUuidEvent";
inline constexpr const char* kServiceProxyMethodEvent = "OnServiceProxyMethodEvent";
inline constexpr const char* kServiceProxyAsyncEvent = "OnServiceProxyAsyncEvent";
inline constexpr const char* kPreparingLine = "%s: Preparing service proxy request: %s.%s";
inline constexpr const char* kStartedLine = "%s: Started service proxy request: %s.%s (%s)";
inline constexpr const char* kFulfilledLine = "%s: Fulfilled service proxy request: %s";
// A host that hands out one uuid for two requests in flight (or an empty one
// for both): the earlier request can no longer be told from the later, so it
// fails with this text rather than never hearing back.
inline constexpr const char* kUuidReused =
    "Service proxy request {request} failed: the host gave its uuid \"{uuid}\" to another request";
inline constexpr const char* kUuidReusedLine = "%s: %s";
inline constexpr const char* kNoAsyncHandlerLine =
    "%s: Could not find registered handler for async service proxy event %s";

// Events.
inline constexpr const char* kJsonApiEvent = "OnJsonApiEvent";

// Awaiting.
inline constexpr const char* kYieldLabel = "Wait: yield";
inline constexpr const char* kFutureLabel = "Wait: future<%1>";
// A future without state, or one whose promise broke: the await cannot
// produce a value and the plug-in cannot go on.
inline constexpr const char* kBrokenFutureFatal = "WXL-2G270T99";

// Telemetry.
inline constexpr const char* kTelemetryRoute = "/telemetry/v1/events/";

// The names of values being converted.
inline constexpr const char* kResultName = "<result>";
inline constexpr const char* kValueName = "<value>";

}  // namespace Vexa::RuntimeMessages
