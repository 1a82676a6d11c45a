// HostValue: the flat form in which values cross the boundary to the host.
//
//   HostValue flat = ToHostValue(reply, &registry);   // owns all it points to
//   ... hand `flat` to the host, which releases it through our release call ...
//   DestroyHostValue(flat);                            // frees and zeroes it
//
//   BindingResult result;
//   BindingProperty value;
//   FromHostValue(result, value, hostArgument, "count");
//
// Every block a HostValue owns comes from the plug-in's allocator
// (::operator new / ::operator delete), which the plug-in library counts.
// All conversions here walk with an explicit stack, so values of any depth are
// safe on the host's 1 MiB thread stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binding/binding_result.h"
#include "binding/property.h"

namespace Vexa {

class TypeRegistry;

enum class HostValueKind : std::uint32_t {
  Empty = 0,
  Bool = 1,
  Signed = 2,
  Unsigned = 3,
  Float = 4,
  BorrowedString = 5,  // NUL-terminated text and its length; not freed by the receiver
  OwnedString = 6,
  BorrowedBlob = 7,  // bytes and their count; not freed by the receiver
  OwnedBlob = 8,
  Collection = 9,  // owned array of HostValue and its count
  Structure = 10,  // owned array of HostStructureEntry and its count
};

struct HostStructureEntry;

#pragma pack(push, 4)
// 12 bytes on 32-bit targets: kind at 0, payload at 4..11. On 64-bit targets
// the 8-byte members sit at byte 4, below their natural alignment: read and
// write them by value, never through references or pointers to them.
struct HostValue {
  struct Span {
    const void* data;
    std::uint32_t count;
  };
  std::uint32_t kind;
  union {
    std::uint8_t boolean;
    std::int64_t signedValue;
    std::uint64_t unsignedValue;
    double floatValue;
    // Texts: data is NUL-terminated, count its length without the NUL.
    // Collections: HostValue[count]; structures: HostStructureEntry[count].
    Span span;
  };
};
#pragma pack(pop)

#pragma pack(push, 1)
// 17 bytes on 32-bit targets, no padding: name at 0, value at 4, ownsName at 16.
// The value sits unaligned in arrays of entries: copy it out and in with
// ReadEntryValue / WriteEntryValue instead of binding references to it.
struct HostStructureEntry {
  const char* name;
  HostValue value;
  std::uint8_t ownsName;
};
#pragma pack(pop)

static_assert(sizeof(HostValue) == 4 + sizeof(void*) + 4 || sizeof(void*) == 4);
static_assert(sizeof(void*) != 4 || sizeof(HostValue) == 12, "HostValue is 12 bytes on 32-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(HostStructureEntry) == 17,
              "HostStructureEntry is 17 bytes on 32-bit targets");
static_assert(offsetof(HostValue, signedValue) == 4);
static_assert(offsetof(HostStructureEntry, value) == sizeof(void*));

HostValue ReadEntryValue(const HostStructureEntry& entry) noexcept;
void WriteEntryValue(HostStructureEntry& entry, const HostValue& value) noexcept;

// The value as a HostValue that owns every block it refers to: Empty 0, Bool 1,
// Signed 2, Unsigned 3, Float 4, String 6 (a NUL-terminated copy, length up to
// the first NUL), Blob 8 (a copy), Collection 9 and Structure 10 (arrays with
// owned names, fields in name order). An enum becomes kind 6 with its
// enumerator's name when `registry` knows the enum type and the value, else
// kind 2 with the value sign-extended. Never fails.
[[nodiscard]] HostValue ToHostValue(const BindingProperty& value, const TypeRegistry* registry = nullptr);

// Frees everything `value` owns (owned texts, blobs, names and arrays, at any
// depth; borrowed ones are left alone) and zeroes all of it.
void DestroyHostValue(HostValue& value) noexcept;

// Replaces `target` with the contents of `source` (kinds 0 to 10; texts and
// blobs are copied, borrowed or not). Does nothing when `result` has already
// failed. An unknown kind anywhere fails `result` with "Couldn't assign value
// to '<name>' of type object because the input is of an incompatible type ''."
// naming the field (or, for an element, its collection) being converted, and
// stops; what was converted until then stays in `target`.
void FromHostValue(BindingResult& result, BindingProperty& target, const HostValue& source, std::string_view fieldName);

// The same into a fresh value: the result carries the value or the failure.
BindingResult FromHostValue(const HostValue& source, std::string_view fieldName);

}  // namespace Vexa
