#include "vexa/plugin/plugin_dispatch.h"

#include "vexa/log/entry_guard.h"
#include "vexa/plugin/module_lifetime.h"
#include "vexa/plugin/recording/entry_hooks.h"
#include "vexa/plugin/recording/recording_switch.h"

namespace Vexa {

namespace {

void DispatchUnrecorded(RestResponseRecord* response, RestRequestRecord* request) noexcept {
  if (response == nullptr) return;
  // Set once the module is found (or known gone): what throws before that is
  // the lookup's, and is answered as for a function not found.
  bool found = false;
  GuardRecordEntry(
      "REST dispatch",
      [response, request, &found] {
        const void* registered = request != nullptr ? request->dispatchContext : nullptr;
        const LiveModules::Call call = LiveModules::EnterByDispatchContext(registered);
        found = true;
        // A context that is not live is not read at all.
        Dispatch(call ? static_cast<const PluginDispatchContext*>(registered) : nullptr, request, *response);
      },
      [response, &found](const char* text) {
        if (found) {
          AnswerThrown(*response, text);
        } else {
          AnswerInvalidFunction(*response);
        }
      });
}

}  // namespace

void VEXA_CDECL PluginDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept {
  if (Recording::Recorder* recorder = Recording::Active()) [[unlikely]]
    return Recording::RecordedDispatch(*recorder, &DispatchUnrecorded, response, request);
  DispatchUnrecorded(response, request);
}

}  // namespace Vexa
