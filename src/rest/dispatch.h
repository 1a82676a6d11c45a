// Dispatch of a host call to one of the module's REST functions.
//
// The binding table registers, for every function, a RestDispatchContext and
// a dispatch entry. The host calls the entry with an empty response record
// and its request record; the entry hands both to Dispatch, which matches the
// request against the function's route, binds the arguments (path
// parameters, query, headers, direct arguments, body), runs the handler and
// fills the response record, which the host later frees through the record's
// release function.
//
//   RestDispatchContext context{&registry, binding};
//   RestRequestRecord request{};            // as the host fills it
//   request.method = MethodCode(HttpMethod::Get);
//   request.url = "/items/7/files/a/b?limit=3";
//   request.dispatchContext = &context;
//   RestResponseRecord response{};
//   RestDispatchEntry(&response, &request);   // or, inside an entry's guard:
//                                             // Dispatch(&context, &request, response);
//   ... read response.value or response.error ...
//   response.release(&response);
//
// Every problem with a request is answered as a failure (text at `error`,
// `failed` set). Every answer carries a status text: a copy of the handler's,
// or one shared empty text. A stream the handler answers with reaches the
// host behind read and close functions of the dispatcher's own, which keep
// whatever the handler's stream throws on this side.
#pragma once

#include "vexa/abi/rest_records.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/rest/rest_binding.h"

namespace Vexa {

// What the host hands back with every call of a function.
struct RestDispatchContext {
  TypeRegistry* registry = nullptr;
  RestBinding* binding = nullptr;
};

// Answers `request` for the function of `context` into `response` (emptied
// first). A missing request or context, a context without a binding, and a
// request the function's route does not take (method or path) are answered
// "Invalid function" with status 404. What a handler or an allocation throws
// passes through: the entry's guard answers it with AnswerThrown.
void Dispatch(const RestDispatchContext* context, const RestRequestRecord* request, RestResponseRecord& response);

// The answer to a call that threw `text`: the text as its failure, status 0,
// in a record left in whatever state the call left it.
void AnswerThrown(RestResponseRecord& response, const char* text) noexcept;

// The answer to a call for no function: "Invalid function", status 404.
void AnswerInvalidFunction(RestResponseRecord& response) noexcept;

// The entry for a bare RestDispatchContext (the request's dispatchContext):
// Dispatch under one guard. Total: null records, a missing context, any
// request content and any exception end in a failure answer (or, with no
// response record, in nothing); an exception is also logged.
void VEXA_CDECL RestDispatchEntry(RestResponseRecord* response, RestRequestRecord* request) noexcept;

// The release function of every response record the dispatcher fills: frees
// the failure text, the status text, the headers and the answer value, then
// zeroes the record. A handed-over stream is the host's to close.
void VEXA_CDECL ReleaseRestResponse(RestResponseRecord* record) noexcept;

}  // namespace Vexa
