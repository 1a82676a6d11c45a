// The host's view of the REST call records the plug-in passes to host function
// table entry 0. Only the fields the host reads or fills are named; the rest is
// reserved and left as the plug-in set it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/abi.h"

namespace Vexa::Host {

#pragma pack(push, 1)

struct RestRequestView {
  std::uint32_t method;          // 0: 1 DELETE .. 7 PUT, 8 host-specific, 0 other
  const char* url;               // 4
  const void* arguments;         // 8: 16-byte argument records, or null
  std::uint32_t argumentCount;   // 12
  std::uint8_t reserved0[24];    // 16
  std::uint32_t moduleHandle;    // 40
  std::uint8_t reserved1[4];     // 44
};

using StreamReadFunction = std::uint8_t(VEXA_CDECL*)(void* context, void* buffer, std::uint32_t* count, std::uint8_t* more);
using StreamCloseFunction = void(VEXA_CDECL*)(void* context);
using ResponseReleaseFunction = void(VEXA_CDECL*)(void* record);

struct RestResponseView {
  std::uint8_t body[12];              // 0: the answer in the flat value form
  const char* error;                  // 12: null when the call succeeded
  std::uint8_t reserved0[6];          // 16
  std::int32_t status;                // 22
  std::uint8_t reserved1[12];         // 26
  StreamReadFunction streamRead;      // 38
  StreamCloseFunction streamClose;    // 42
  std::uint32_t expectedLength;       // 46
  std::uint8_t reserved2[4];          // 50
  void* streamContext;                // 54
  ResponseReleaseFunction release;    // 58
};

#pragma pack(pop)

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RestRequestView) == 48);
static_assert(offsetof(RestRequestView, moduleHandle) == 40);
static_assert(sizeof(RestResponseView) == 62);
static_assert(offsetof(RestResponseView, status) == 22);
static_assert(offsetof(RestResponseView, streamRead) == 38);
static_assert(offsetof(RestResponseView, expectedLength) == 46);
static_assert(offsetof(RestResponseView, streamContext) == 54);
static_assert(offsetof(RestResponseView, release) == 58);
#endif

}  // namespace Vexa::Host
