// HostValue: the flat form in which one value crosses the boundary, and the
// entry of a flat structure.
//
// A HostValue is 12 bytes on the host's 32-bit interface: a 32-bit kind at
// byte 0 and 8 bytes of payload at bytes 4 to 11. Texts, blobs and the arrays
// of collections and structures are referred to by pointer and count; whoever
// hands out a value that owns blocks also frees them (kinds 6, 8, 9 and 10),
// while borrowed texts and blobs (kinds 5 and 7) are never freed by the
// receiver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexa {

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
// Kind at 0, payload at 4..11. On 64-bit targets the 8-byte members sit at
// byte 4, below their natural alignment: read and write them by value, never
// through references or pointers to them.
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
// Name at 0, value at 4, ownsName at 16: 17 bytes, no padding. The value sits
// unaligned in arrays of entries: copy it out and in rather than binding
// references to it.
struct HostStructureEntry {
  const char* name;
  HostValue value;
  std::uint8_t ownsName;  // 1 when the name is freed with the entry
};
#pragma pack(pop)

// 64-bit builds keep the same order; only the pointer widens.
static_assert(sizeof(void*) == 4 || sizeof(HostValue) == 4 + sizeof(void*) + 4);
static_assert(offsetof(HostValue, signedValue) == 4);
static_assert(offsetof(HostValue, span) == 4);
static_assert(offsetof(HostStructureEntry, value) == sizeof(void*));

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostValue) == 12);
static_assert(sizeof(HostStructureEntry) == 17);
static_assert(offsetof(HostStructureEntry, ownsName) == 16);
#endif

}  // namespace Vexa
