// How the host reaches one of the module's REST functions: the dispatch
// context registered for the function in the binding table, and the dispatch
// entry the host calls with it.
//
//   host:  entry->dispatch(&response, &request);   // request.dispatchContext = entry->function.context
//
// The entry finds the module through the table of live modules
// (plugin/module_lifetime.h), counts itself into it for the whole call, and
// runs the REST layer's dispatch (rest/dispatch.h). A handler that awaits an
// answer therefore finishes on a live object even when the host stops the
// plug-in meanwhile; a call through a context whose module is gone is
// answered "Invalid function" with status 404, as for an unknown function.
#pragma once

#include "vexa/abi/rest_records.h"
#include "vexa/rest/dispatch.h"

namespace Vexa {

class AppModule;

// The REST layer's context (the registry and the function's RestBinding) and
// the module the function belongs to; opaque to the host.
struct PluginDispatchContext : RestDispatchContext {
  AppModule* module = nullptr;
};

// The dispatch entry of every function entry. Total: nothing thrown reaches
// the host, and a response record is always left filled.
void VEXA_CDECL PluginDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept;

}  // namespace Vexa
