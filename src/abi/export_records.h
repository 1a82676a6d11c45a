// The type registry as the host reads it: packed records of types, their
// fields and enumerators, events, functions and their arguments, and the
// summary that points at the three arrays.
//
// Every record starts with a pointer to the next record of its array (null in
// the last), so the host may walk an array as a list or index it. Texts are
// NUL-terminated. Type codes are written as their number for 1 to 19 and as 0
// otherwise. Records are packed without padding; pointers and 32-bit words are
// 4 bytes each on the host's 32-bit interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa {

#pragma pack(push, 1)

struct ExportFieldRecord {
  const ExportFieldRecord* next;  // 0
  const char* name;               // 4
  const char* description;        // 8
  std::uint32_t offset;           // 12
  std::uint32_t typeCode;         // 16
  std::uint32_t elementTypeCode;  // 20
  // The registered name of the enum or structure for vector, enum, struct
  // and map types that have a descriptor, else "".
  const char* typeName;          // 24
  std::uint8_t optionalForHelp;  // 28
};

struct ExportEnumeratorRecord {
  const ExportEnumeratorRecord* next;  // 0
  const char* name;                    // 4
  const char* description;             // 8
  std::int32_t value;                  // 12
};

struct ExportTypeRecord {
  const ExportTypeRecord* next;  // 0
  const char* name;              // 4
  const char* nameSpace;         // 8
  std::int32_t size;             // 12: native size in bytes
  const char* description;       // 16
  const char* const* tags;       // 20: null when there are none
  std::uint32_t tagCount;        // 24
  // For a type with fields; null otherwise.
  const ExportFieldRecord* fields;  // 28
  // For a type without fields; null when it has fields or no enumerators.
  const ExportEnumeratorRecord* enumerators;  // 32
  // Field records, or enumerator records for a type without fields.
  std::uint32_t count;  // 36
};

struct ExportEventRecord {
  const ExportEventRecord* next;  // 0
  const char* name;               // 4
  const char* nameSpace;          // 8
  const char* dataTypeName;       // 12: "" when the event has no data type
  const char* description;        // 16
  const char* const* tags;        // 20
  std::uint32_t tagCount;         // 24
};

struct ExportArgumentRecord {
  const ExportArgumentRecord* next;  // 0
  const char* name;                  // 4
  const char* description;           // 8
  std::uint32_t typeCode;            // 12
  std::uint32_t elementTypeCode;     // 16
  const char* typeName;              // 20: as for fields
  std::uint8_t optional;             // 24
};

struct ExportFunctionRecord {
  const void* next;                       // 0: the next record or binding-table entry
  std::uint32_t reserved;                 // 4: zero
  const void* context;                    // 8: zero here; the binding table's dispatch context
  const char* name;                       // 12
  const char* nameSpace;                  // 16
  const ExportArgumentRecord* arguments;  // 20: null when there are none
  std::uint32_t argumentCount;            // 24
  std::uint32_t returnTypeCode;           // 28
  std::uint32_t returnElementTypeCode;    // 32
  const char* returnTypeName;             // 36: as for fields
  const char* description;                // 40
  const char* help;                       // 44
  std::uint8_t threadSafe;                // 48
  // The return type's name (as at 36) when the function is asynchronous,
  // else "".
  const char* async;        // 49
  const char* const* tags;  // 53
  std::uint32_t tagCount;   // 57
};

// The summary record: first record and count of each array.
struct ExportSummary {
  const ExportFunctionRecord* functions;  // 0
  std::uint32_t functionCount;            // 4
  const ExportTypeRecord* types;          // 8
  std::uint32_t typeCount;                // 12
  const ExportEventRecord* events;        // 16
  std::uint32_t eventCount;               // 20
};

#pragma pack(pop)

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ExportTypeRecord) == 40);
static_assert(offsetof(ExportTypeRecord, name) == 4);
static_assert(offsetof(ExportTypeRecord, nameSpace) == 8);
static_assert(offsetof(ExportTypeRecord, size) == 12);
static_assert(offsetof(ExportTypeRecord, description) == 16);
static_assert(offsetof(ExportTypeRecord, tags) == 20);
static_assert(offsetof(ExportTypeRecord, tagCount) == 24);
static_assert(offsetof(ExportTypeRecord, fields) == 28);
static_assert(offsetof(ExportTypeRecord, enumerators) == 32);
static_assert(offsetof(ExportTypeRecord, count) == 36);

static_assert(sizeof(ExportFieldRecord) == 29);
static_assert(offsetof(ExportFieldRecord, name) == 4);
static_assert(offsetof(ExportFieldRecord, description) == 8);
static_assert(offsetof(ExportFieldRecord, offset) == 12);
static_assert(offsetof(ExportFieldRecord, typeCode) == 16);
static_assert(offsetof(ExportFieldRecord, elementTypeCode) == 20);
static_assert(offsetof(ExportFieldRecord, typeName) == 24);
static_assert(offsetof(ExportFieldRecord, optionalForHelp) == 28);

static_assert(sizeof(ExportEnumeratorRecord) == 16);
static_assert(offsetof(ExportEnumeratorRecord, name) == 4);
static_assert(offsetof(ExportEnumeratorRecord, description) == 8);
static_assert(offsetof(ExportEnumeratorRecord, value) == 12);

static_assert(sizeof(ExportEventRecord) == 28);
static_assert(offsetof(ExportEventRecord, name) == 4);
static_assert(offsetof(ExportEventRecord, nameSpace) == 8);
static_assert(offsetof(ExportEventRecord, dataTypeName) == 12);
static_assert(offsetof(ExportEventRecord, description) == 16);
static_assert(offsetof(ExportEventRecord, tags) == 20);
static_assert(offsetof(ExportEventRecord, tagCount) == 24);

static_assert(sizeof(ExportFunctionRecord) == 61);
static_assert(offsetof(ExportFunctionRecord, reserved) == 4);
static_assert(offsetof(ExportFunctionRecord, context) == 8);
static_assert(offsetof(ExportFunctionRecord, name) == 12);
static_assert(offsetof(ExportFunctionRecord, nameSpace) == 16);
static_assert(offsetof(ExportFunctionRecord, arguments) == 20);
static_assert(offsetof(ExportFunctionRecord, argumentCount) == 24);
static_assert(offsetof(ExportFunctionRecord, returnTypeCode) == 28);
static_assert(offsetof(ExportFunctionRecord, returnElementTypeCode) == 32);
static_assert(offsetof(ExportFunctionRecord, returnTypeName) == 36);
static_assert(offsetof(ExportFunctionRecord, description) == 40);
static_assert(offsetof(ExportFunctionRecord, help) == 44);
static_assert(offsetof(ExportFunctionRecord, threadSafe) == 48);
static_assert(offsetof(ExportFunctionRecord, async) == 49);
static_assert(offsetof(ExportFunctionRecord, tags) == 53);
static_assert(offsetof(ExportFunctionRecord, tagCount) == 57);

static_assert(sizeof(ExportArgumentRecord) == 25);
static_assert(offsetof(ExportArgumentRecord, name) == 4);
static_assert(offsetof(ExportArgumentRecord, description) == 8);
static_assert(offsetof(ExportArgumentRecord, typeCode) == 12);
static_assert(offsetof(ExportArgumentRecord, elementTypeCode) == 16);
static_assert(offsetof(ExportArgumentRecord, typeName) == 20);
static_assert(offsetof(ExportArgumentRecord, optional) == 24);

static_assert(sizeof(ExportSummary) == 24);
static_assert(offsetof(ExportSummary, functionCount) == 4);
static_assert(offsetof(ExportSummary, types) == 8);
static_assert(offsetof(ExportSummary, typeCount) == 12);
static_assert(offsetof(ExportSummary, events) == 16);
static_assert(offsetof(ExportSummary, eventCount) == 20);
#endif

}  // namespace Vexa
