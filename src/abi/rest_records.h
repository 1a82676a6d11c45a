// The records of a REST call, both directions.
//
// The same two records serve both ways: the plug-in fills a request record for
// the host's REST API and reads the host's answer from a response record; for
// a call to one of the plug-in's own functions the host fills the request
// record and the plug-in's dispatcher fills the response record. A response
// record carries its own release function, which its filler provides and its
// reader calls once, when done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/abi/calling_convention.h"
#include "vexa/abi/host_value_record.h"
#include "vexa/abi/http_method.h"

namespace Vexa {

struct RestRequestRecord;
struct RestResponseRecord;

// Stream read: on entry *count is the buffer's size; on a true return it is
// the number of bytes written and *more says whether more may follow. A false
// return is a read error.
using RestStreamRead = std::uint8_t(VEXA_CDECL*)(void* stream, void* buffer, std::uint32_t* count, std::uint8_t* more);
// Closes and destroys the stream.
using RestStreamClose = void(VEXA_CDECL*)(void* stream);
// Frees what the record owns and zeroes it.
using RestResponseRelease = void(VEXA_CDECL*)(RestResponseRecord* record);
// A function's dispatch entry: the host calls it with an empty response record
// and its request record.
using RestDispatchFunction = void(VEXA_CDECL*)(RestResponseRecord* response, RestRequestRecord* request);

#pragma pack(push, 1)

// One argument of a call. On calls to the host the name is null (the host
// reads the leading word as its own and the plug-in sets it to 0); on calls
// from the host a null name marks a positional argument.
struct RestArgument {
  const char* name;  // 0: NUL-terminated, or null
  HostValue value;   // 4
};

// One header: two NUL-terminated texts.
struct RestHeader {
  const char* name;   // 0
  const char* value;  // 4
};

struct RestRequestRecord {
  std::int32_t method;            // 0: HttpMethod code, 1 to 8; any other counts as 0
  const char* url;                // 4: the path, NUL-terminated; may end in "?" and a query
  const RestArgument* arguments;  // 8: direct arguments, or null
  std::uint32_t argumentCount;    // 12
  const void* dispatchContext;    // 16: incoming only: the context registered for the function
  const RestHeader* headers;      // 20: incoming only
  std::uint32_t headerCount;      // 24
  const char* contentType;        // 28: of the body; read only when a body is present
  const void* body;               // 32: null when there is no body
  std::uint32_t bodyLength;       // 36
  std::uint32_t moduleHandle;     // 40: outgoing the module's handle; incoming a word for the handler
  const char* methodText;         // 44: read only for method code 8
};

struct RestResponseRecord {
  HostValue value;               // 0: the answer, on success
  const char* error;             // 12: failure text, NUL-terminated; null on success
  std::uint8_t failed;           // 16: 1 when `error` holds a text
  std::uint8_t flags;            // 17: the handler's flag byte
  std::int32_t code;             // 18: the handler's code, 1 to 3, else 0
  std::int32_t status;           // 22: HTTP status, 0 when none was set
  const char* statusText;        // 26
  RestHeader* headers;           // 30: response headers
  std::uint32_t headerCount;     // 34
  RestStreamRead streamRead;     // 38: set when the answer is a stream
  RestStreamClose streamClose;   // 42
  std::uint32_t expectedLength;  // 46: the stream's length as it reports it
  std::uint32_t reserved;        // 50: 0
  void* streamContext;           // 54: the stream object, passed to read and close
  RestResponseRelease release;   // 58: called with the record once its reader is done
};

#pragma pack(pop)

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RestArgument) == 16);
static_assert(offsetof(RestArgument, value) == 4);
static_assert(sizeof(RestHeader) == 8);
static_assert(offsetof(RestHeader, value) == 4);
static_assert(sizeof(RestRequestRecord) == 48);
static_assert(offsetof(RestRequestRecord, url) == 4);
static_assert(offsetof(RestRequestRecord, arguments) == 8);
static_assert(offsetof(RestRequestRecord, argumentCount) == 12);
static_assert(offsetof(RestRequestRecord, dispatchContext) == 16);
static_assert(offsetof(RestRequestRecord, headers) == 20);
static_assert(offsetof(RestRequestRecord, headerCount) == 24);
static_assert(offsetof(RestRequestRecord, contentType) == 28);
static_assert(offsetof(RestRequestRecord, body) == 32);
static_assert(offsetof(RestRequestRecord, bodyLength) == 36);
static_assert(offsetof(RestRequestRecord, moduleHandle) == 40);
static_assert(offsetof(RestRequestRecord, methodText) == 44);
static_assert(sizeof(RestResponseRecord) == 62);
static_assert(offsetof(RestResponseRecord, error) == 12);
static_assert(offsetof(RestResponseRecord, failed) == 16);
static_assert(offsetof(RestResponseRecord, flags) == 17);
static_assert(offsetof(RestResponseRecord, code) == 18);
static_assert(offsetof(RestResponseRecord, status) == 22);
static_assert(offsetof(RestResponseRecord, statusText) == 26);
static_assert(offsetof(RestResponseRecord, headers) == 30);
static_assert(offsetof(RestResponseRecord, headerCount) == 34);
static_assert(offsetof(RestResponseRecord, streamRead) == 38);
static_assert(offsetof(RestResponseRecord, streamClose) == 42);
static_assert(offsetof(RestResponseRecord, expectedLength) == 46);
static_assert(offsetof(RestResponseRecord, reserved) == 50);
static_assert(offsetof(RestResponseRecord, streamContext) == 54);
static_assert(offsetof(RestResponseRecord, release) == 58);
#endif

}  // namespace Vexa
