#include "plugin/plugin_dispatch.h"

#include "log/entry_guard.h"
#include "plugin/module_lifetime.h"

namespace Vexa {

void VEXA_CDECL PluginDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept {
  if (response == nullptr) return;
  GuardRecordEntry(
      "REST dispatch",
      [response, request] {
        if (request == nullptr) {
          RestDispatchEntry(response, nullptr);
          return;
        }
        const void* context = request->dispatchContext;
        const LiveModules::Call call = LiveModules::EnterByDispatchContext(context);
        // The REST layer reads its own part of the context; a context that is
        // not live is not read at all.
        RestRequestRecord forwarded = *request;
        forwarded.dispatchContext =
            call ? static_cast<const RestDispatchContext*>(static_cast<const PluginDispatchContext*>(context))
                 : nullptr;
        RestDispatchEntry(response, &forwarded);
      },
      // Only the lookup can throw here (the REST layer answers its own
      // failures); the answer is then the one for a function not found.
      [response](const char*) { RestDispatchEntry(response, nullptr); });
}

}  // namespace Vexa
