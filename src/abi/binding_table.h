// The binding table: what a plug-in hands the host at load time about its
// types, events and REST functions (word 24 of the handshake).
//
// The summary points at three arrays. The type and event records are those of
// abi/export_records.h. Each function is one 90-byte entry that begins with
// the function's export record and goes on with its REST description and the
// entry through which the host calls it; the entries lie one after another in
// one array and are also linked through their first word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa/abi/export_records.h"
#include "vexa/abi/rest_records.h"

namespace Vexa {

#pragma pack(push, 1)

// One argument's location, in argument order: 1 query, 2 path, 4 header,
// 5 body; 0 for any other code.
struct BindingArgumentLocation {
  const BindingArgumentLocation* next;  // 0: null in the last
  std::uint32_t location;               // 4
};

// One of a function's text lists.
struct BindingTextList {
  const BindingTextList* next;  // 0: null in the last
  const char* const* texts;     // 4
  std::uint32_t count;          // 8
};

struct BindingFunctionEntry {
  // The function's export record: `next` links to the next entry, and
  // `context` holds the function's dispatch context, which the host passes
  // back in every request.
  ExportFunctionRecord function;             // 0
  RestDispatchFunction dispatch;             // 61: called with (response, request)
  const BindingArgumentLocation* locations;  // 65: one per argument, or null
  const char* pathTemplate;                  // 69
  std::uint32_t method;                      // 73: HttpMethod code 1 to 8, else 0
  std::uint8_t flags;                        // 77: the function's REST flag byte
  const BindingTextList* textLists;          // 78
  std::uint32_t textListCount;               // 82
  const char* methodText;                    // 86: used with method code 8
};

// The three arrays and their counts. A plug-in with nothing registered hands
// out null pointers and zero counts.
struct BindingTableSummary {
  const BindingFunctionEntry* functions;  // 0: first function entry
  std::uint32_t functionCount;            // 4
  const ExportTypeRecord* types;          // 8: first type record
  std::uint32_t typeCount;                // 12
  const ExportEventRecord* events;        // 16: first event record
  std::uint32_t eventCount;               // 20
};

#pragma pack(pop)

static_assert(offsetof(BindingFunctionEntry, dispatch) == sizeof(ExportFunctionRecord));

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BindingArgumentLocation) == 8);
static_assert(offsetof(BindingArgumentLocation, location) == 4);
static_assert(sizeof(BindingTextList) == 12);
static_assert(offsetof(BindingTextList, texts) == 4);
static_assert(offsetof(BindingTextList, count) == 8);
static_assert(sizeof(BindingFunctionEntry) == 90);
static_assert(offsetof(BindingFunctionEntry, dispatch) == 61);
static_assert(offsetof(BindingFunctionEntry, locations) == 65);
static_assert(offsetof(BindingFunctionEntry, pathTemplate) == 69);
static_assert(offsetof(BindingFunctionEntry, method) == 73);
static_assert(offsetof(BindingFunctionEntry, flags) == 77);
static_assert(offsetof(BindingFunctionEntry, textLists) == 78);
static_assert(offsetof(BindingFunctionEntry, textListCount) == 82);
static_assert(offsetof(BindingFunctionEntry, methodText) == 86);
static_assert(sizeof(BindingTableSummary) == 24);
static_assert(offsetof(BindingTableSummary, functionCount) == 4);
static_assert(offsetof(BindingTableSummary, types) == 8);
static_assert(offsetof(BindingTableSummary, typeCount) == 12);
static_assert(offsetof(BindingTableSummary, events) == 16);
static_assert(offsetof(BindingTableSummary, eventCount) == 20);
#endif

}  // namespace Vexa
