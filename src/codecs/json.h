// JSON text to and from BindingProperty.
//
//   BindingProperty value;
//   value.GetField("b").SetSigned(-1);
//   value.GetField("a").GetElement(1).SetBool(true);
//   ToJson(value, nullptr, nullptr);   // {"a":[null,true],"b":-1}
//   ToJson(value, &registry, "\r\n");  // the pretty form, 4-space indent, CR LF
//
//   BindingResult parsed = FromJson("{\"a\":1,}");
//   parsed.ErrorMessage();   // "Error: Missing a name for object member. at offset 7."
//
// Reading is iterative: nesting depth costs heap memory, never thread stack,
// so a document nested a million levels deep decodes on a 1 MiB stack. Writing
// walks the value without recursion too. Out of memory shows as std::bad_alloc,
// as everywhere else in the value model; bad input never throws.
#pragma once

#include <string>

#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

class TypeRegistry;

// The JSON text of `value`. An Empty value gives "" (an Empty inside a
// container is null). A null or empty `lineBreak` selects the compact form (no
// white space); any other text the pretty form (one item per line, 4 spaces per
// level, ": " after names) with every line feed replaced by `lineBreak`. Fields
// come in the structure's own order; enum values are written by enumerator
// name when `registry` knows their type and value, else as numbers; blobs are
// strings of their raw bytes; NaN and infinite doubles are written as null.
[[nodiscard]] std::string ToJson(const BindingProperty& value, const TypeRegistry* registry = nullptr,
                                 const char* lineBreak = nullptr);

// Decodes one JSON document, read up to its first NUL byte. On failure the
// result carries "Error: <reader's text> at offset <byte offset>." Repeated
// keys fill the same field: later scalars replace, a later null leaves the
// field as it is, objects merge and arrays append. Integers without a minus
// sign are Unsigned, with one Signed; fractions, exponents and integers beyond
// 64 bits are Float. String values keep every decoded byte, NULs included;
// field names end at their first NUL. A null `text` reads as an empty one.
[[nodiscard]] BindingResult FromJson(const char* text);
[[nodiscard]] BindingResult FromJson(const std::string& text);

}  // namespace Vexa
