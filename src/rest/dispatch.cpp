#include "vexa/rest/dispatch.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/log/entry_guard.h"
#include "vexa/rest/call_state.h"
#include "vexa/rest/http_method.h"
#include "vexa/rest/internal/argument_binding.h"
#include "vexa/rest/internal/messages.h"
#include "vexa/rest/route.h"

namespace Vexa {

namespace {

// The status text of every answer without one: shared, never freed.
constexpr char kEmptyText[] = "";
// The failure text of an answer that could not even copy its own: shared,
// never freed.
constexpr const char* kNoAnswerText = Abi::kUnknownException;

// A stream handed to the host: the handler's object and functions, reached
// through guarded ones so that nothing a handler's stream throws reaches the
// host. The host's close call frees it.
struct HandedOverStream {
  void* object;
  RestStreamRead read;
  RestStreamClose close;
};

std::uint8_t VEXA_CDECL ReadHandedOver(void* stream, void* buffer, std::uint32_t* count, std::uint8_t* more) noexcept {
  return GuardTruthEntry("REST stream read", [&]() -> std::uint8_t {
    const auto* handed = static_cast<const HandedOverStream*>(stream);
    if (handed == nullptr || handed->read == nullptr) return 0;
    return handed->read(handed->object, buffer, count, more);
  });
}

void VEXA_CDECL CloseHandedOver(void* stream) noexcept {
  auto* handed = static_cast<HandedOverStream*>(stream);
  if (handed == nullptr) return;
  GuardVoidEntry("REST stream close", [handed] {
    if (handed->close != nullptr) handed->close(handed->object);
  });
  delete handed;
}

char* CopyText(std::string_view text) {
  char* copy = new char[text.size() + 1];
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void WriteValue(RestResponseRecord& response, const HostValue& value) noexcept {
  std::memcpy(reinterpret_cast<unsigned char*>(&response) + offsetof(RestResponseRecord, value), &value, sizeof value);
}

HostValue ReadValue(const RestResponseRecord& response) noexcept {
  HostValue value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&response) + offsetof(RestResponseRecord, value),
              sizeof value);
  return value;
}

// Empties a record this dispatcher may have filled before (anything else the
// host passes in is only zeroed), and makes it an answer without a value or a
// status: the shared empty status text and this dispatcher's release.
void ResetResponse(RestResponseRecord& response) noexcept {
  if (response.release == &ReleaseRestResponse) ReleaseRestResponse(&response);
  std::memset(&response, 0, sizeof response);
  response.statusText = kEmptyText;
  response.release = &ReleaseRestResponse;
}

void SetFailureAnswer(RestResponseRecord& response, std::string_view message) {
  response.error = CopyText(message);
  response.failed = 1;
}

// A failure answer in an emptied record. Should its text not even be copied,
// the answer is the shared text of an unknown failure: still a failure.
void AnswerFailure(RestResponseRecord& response, const char* text) noexcept {
  ResetResponse(response);
  try {
    SetFailureAnswer(response, text);
  } catch (...) {
    response.error = kNoAnswerText;
    response.failed = 1;
  }
}

void FillResponse(RestResponseRecord& response, CallState& call, const TypeRegistry* registry) {
  if (call.Failed()) {
    SetFailureAnswer(response, call.result.ErrorMessage());
  } else {
    WriteValue(response, ToHostValue(call.result.Value(), registry));
  }
  response.flags = call.flags;
  response.code = call.code >= 1 && call.code <= 3 ? call.code : 0;
  response.status = call.status.code;
  if (!call.status.text.empty()) response.statusText = CopyText(call.status.text);
  if (!call.status.headers.empty()) {
    response.headers = new RestHeader[call.status.headers.size()]();
    response.headerCount = static_cast<std::uint32_t>(call.status.headers.size());
    std::uint32_t i = 0;
    for (const auto& [name, value] : call.status.headers) {
      response.headers[i].name = CopyText(name);
      response.headers[i].value = CopyText(value);
      ++i;
    }
  }
  if (call.stream.Present()) {
    // Until this is made, the call still owns the stream (and closes it).
    response.streamContext = new HandedOverStream{call.stream.Object(), call.stream.Read(), call.stream.Close()};
    response.expectedLength = call.stream.Length();
    response.streamRead = &ReadHandedOver;
    response.streamClose = &CloseHandedOver;
    call.stream.Forget();
  }
}

void RunCall(const RestRequestRecord& request, const RouteMatch& match, RestResponseRecord& response) {
  const FunctionDescriptor& function = *match.function;
  const RestBinding& binding = *match.binding;
  CallState call;
  std::vector<BindingProperty> values(function.arguments.size());

  DispatchDetail::ArgumentBinder binder(function, binding, call, values);
  binder.BindRequest(request, match);
  binder.BindBody(request);

  // Released after the response is filled, also when a handler throws.
  struct PendingGuard {
    RestInvoker* invoker = nullptr;
    PendingCall* pending = nullptr;
    ~PendingGuard() {
      if (invoker != nullptr && pending != nullptr) invoker->Release(pending);
    }
  } guard;
  guard.invoker = binding.invoker.get();
  if (!call.Failed() && guard.invoker != nullptr) {
    guard.pending = guard.invoker->Invoke(call, values, request.moduleHandle);
    if (!call.Failed()) guard.invoker->Complete(call, guard.pending, request.moduleHandle);
  }
  FillResponse(response, call, function.registry);
}

}  // namespace

void AnswerThrown(RestResponseRecord& response, const char* text) noexcept { AnswerFailure(response, text); }

void AnswerInvalidFunction(RestResponseRecord& response) noexcept {
  AnswerFailure(response, DispatchMessages::kInvalidFunction);
  response.status = 404;
}

void Dispatch(const RestDispatchContext* context, const RestRequestRecord* request, RestResponseRecord& response) {
  // A request without a path is for no route at all.
  if (request == nullptr || request->url == nullptr || context == nullptr || context->binding == nullptr) {
    AnswerInvalidFunction(response);
    return;
  }
  ResetResponse(response);
  RouteMatch match;
  match.method = NormalizedMethodCode(request->method);
  if (match.method == MethodCode(HttpMethod::Other) && request->methodText != nullptr)
    match.methodText = request->methodText;
  match.path = request->url;
  if (!MatchBinding(match, *context->binding) || match.function == nullptr) {
    AnswerInvalidFunction(response);
    return;
  }
  RunCall(*request, match, response);
}

void VEXA_CDECL RestDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept {
  if (response == nullptr) return;
  GuardRecordEntry(
      "REST dispatch",
      [response, request] {
        const void* context = request != nullptr ? request->dispatchContext : nullptr;
        Dispatch(static_cast<const RestDispatchContext*>(context), request, *response);
      },
      // Whatever a handler or an allocation threw is answered as a failure.
      [response](const char* text) { AnswerThrown(*response, text); });
}

void VEXA_CDECL ReleaseRestResponse(RestResponseRecord* record) noexcept {
  if (record == nullptr) return;
  GuardVoidEntry("REST response release", [record] {
    HostValue value = ReadValue(*record);
    DestroyHostValue(value);
    if (record->error != kNoAnswerText) delete[] record->error;
    if (record->statusText != kEmptyText) delete[] record->statusText;
    if (record->headers != nullptr) {
      for (std::uint32_t i = 0; i < record->headerCount; ++i) {
        delete[] record->headers[i].name;
        delete[] record->headers[i].value;
      }
      delete[] record->headers;
    }
  });
  std::memset(record, 0, sizeof *record);
}

}  // namespace Vexa
