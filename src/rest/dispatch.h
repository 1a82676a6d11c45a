// Dispatch of a host call to one of the module's REST functions.
//
// The binding table registers, for every function, a RestDispatchContext and
// RestDispatchEntry. The host calls the entry with an empty response record
// and its request record; the entry matches the request against the
// function's route, binds the arguments (path parameters, query, headers,
// direct arguments, body), runs the handler and fills the response record,
// which the host later frees through the record's release function.
//
//   RestDispatchContext context{&registry, binding};
//   RestRequestRecord request{};            // as the host fills it
//   request.method = 2;
//   request.url = "/items/7/files/a/b?limit=3";
//   request.dispatchContext = &context;
//   RestResponseRecord response{};
//   RestDispatchEntry(&response, &request);
//   ... read response.value or response.error ...
//   response.release(&response);
//
// Every problem with a request is answered as a failure (text at `error`,
// `failed` set); nothing is thrown to the host. Every answer carries a status
// text: a copy of the handler's, or one shared empty text. A stream the
// handler answers with reaches the host behind read and close functions of
// the dispatcher's own, which keep whatever the handler's throw on this side.
#pragma once

#include <span>

#include "abi/rest_records.h"
#include "binding/types/type_registry.h"
#include "rest/rest_binding.h"
#include "rest/route.h"

namespace Vexa {

// What the host hands back with every call of a function.
struct RestDispatchContext {
  TypeRegistry* registry = nullptr;
  RestBinding* binding = nullptr;
};

// The host's entry: takes the context from the request, builds the route of
// its function and dispatches. Total: null records, a missing context, any
// request content and any exception end in a failure answer (or, with no
// response record, in nothing). An exception is answered with its text as
// the failure, status 0, and logged.
void VEXA_CDECL RestDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept;

// Answers `request` from `routes` into `response` (emptied first). A request
// that no route takes is answered "Invalid function" with status 404.
void Dispatch(std::span<const Route> routes, const RestRequestRecord& request, RestResponseRecord& response);

// The release function of every response record the dispatcher fills: frees
// the failure text, the status text, the headers and the answer value, then
// zeroes the record. A handed-over stream is the host's to close.
void VEXA_CDECL ReleaseRestResponse(RestResponseRecord* record) noexcept;

}  // namespace Vexa
