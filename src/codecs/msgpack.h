// MessagePack bytes to BindingProperty. The system reads MessagePack (request
// bodies and argument texts) but never writes it.
//
// Input is bytes, NULs included: pass a length, not a NUL-terminated text.
//
//   std::size_t position = 0;
//   BindingResult list = FromMsgpack(std::string_view("\x92\x01\xa1x", 4), &position);
//       // [1, "x"], position 4
//   FromMsgpack(std::string_view("\xcd\x01", 2)).ErrorMessage();
//       // "Invalid MessagePack data. 16-bit integer value at position 1 is truncated."
//   FromMsgpackBody(std::string_view("\x01\x02", 2)).ErrorMessage();   // kMsgpackExtraData
//   LooksLikeMsgpack(body);   // true when body starts with 0x80 to 0x9f or 0xdc to 0xdf
//
// Values map as follows: positive and negative fixints and int 8 to 64 give
// Signed; uint 8 to 64 Unsigned; float 32 and 64 Float; nil leaves its target
// as it is (a new element or field stays Empty); str gives String (raw bytes,
// no UTF-8 check); bin gives Blob; arrays and maps give Collection and
// Structure. Map keys must be strings. ext types and the never-used byte 0xc1
// are refused.
//
// A key that occurs twice in one map fills the same field again: a later
// scalar replaces the earlier value, a later map merges into an earlier map,
// and a later array overwrites an earlier array's elements by index.
//
// Input that ends inside an announced array or map is not an error: the
// containers keep the items read so far. Any other short read fails, naming
// the position of the missing bytes.
//
// Untrusted counts and lengths never size an allocation beyond what the bytes
// that remain could fill, and nesting costs heap memory rather than thread
// stack, so hostile or deeply nested input (a million levels) decodes on a
// small thread stack without outsized allocations. Out of memory shows as
// std::bad_alloc, as everywhere else in the value model; bad input never throws.
#pragma once

#include <cstddef>
#include <string_view>

#include "vexa/binding/value/binding_result.h"

namespace Vexa {

// The failure of a request body with bytes after its value (sic).
inline constexpr std::string_view kMsgpackExtraData = "Extra MessgePack data found in body";

// Decodes the value at the start of `bytes`. When `position` is given it
// receives the offset after the last byte consumed, on success and on
// failure; bytes after a complete value are not examined. Empty input gives
// an Empty value and position 0.
[[nodiscard]] BindingResult FromMsgpack(std::string_view bytes, std::size_t* position = nullptr);

// As FromMsgpack, for a whole request body: bytes left after the value fail
// with kMsgpackExtraData (a decoding failure keeps its own message).
[[nodiscard]] BindingResult FromMsgpackBody(std::string_view bytes);

// Whether text without a content type is to be read as MessagePack: it is not
// empty and starts with a fixmap, fixarray, array 16/32 or map 16/32 byte
// (0x80 to 0x9f, 0xdc to 0xdf).
[[nodiscard]] bool LooksLikeMsgpack(std::string_view bytes) noexcept;

}  // namespace Vexa
