// YAML text to BindingProperty. There is no YAML writer.
//
//   BindingResult parsed = FromYaml("a: &x [1, 2]\nb: *x\nc: 1.5\nd: yes\n");
//   ToJson(parsed.Value());   // {"a":[1,2],"b":[1,2],"c":1.5,"d":true}
//
//   FromYaml("b: *y").ErrorMessage();
//       // "Undefined alias encountered: "y". At line: 1 col: 4"
//
// One document per text: a second document is refused with "Multi-document
// YAML is not supported.". Plain scalars (and literal or folded ones) are
// resolved: the null words and the empty text give Empty, a text that C's
// strtod reads whole gives a number (whole numbers Unsigned, or Signed when
// negative, read through a double; plus infinity stays text), the YAML 1.1
// true and false words give Bool, anything else a String. Quoted scalars are
// strings. The tags !!str, !!int, !!float and !!bool convert their text with
// the member-conversion rules (field name "yaml"); any other scalar tag fails.
//
// Mapping keys are string scalars. Fields are found by name, so a repeated key
// fills the same field again: scalars replace, mappings merge, sequences
// append. An empty key ("" or a key with no text) names the field "". An alias
// used as a key stands for the key text of its anchor, or for the text of the
// string value it names.
//
// An alias copies the value found, when the alias is read, at the place its
// anchor was defined. Aliases that would copy more than
// kYamlAliasBudgetPerByte units per byte of input in all (one unit per value,
// per byte of text or field name copied, and per step walked to the anchor),
// beyond a first kYamlAliasBudgetFloor units, fail the call, which keeps a
// few kilobytes from expanding exponentially.
//
// Mappings and sequences nested more than kYamlMaxDepth levels deep are
// refused. libyaml's scanner checks every open flow level for each token it
// reads, so its time grows with the bytes times the flow depth (a megabyte
// nested 10,000 levels deep takes seconds); the limit bounds that cost.
// Reading is iterative: nesting costs heap memory, never thread stack, so a
// million levels are refused quickly on a 1 MiB stack.
//
// Failure messages carry the line and column of the event, counted from 1;
// libyaml's own errors are quoted with its mark, counted from 0. Bad input
// never throws; running out of memory shows as std::bad_alloc, as everywhere
// else in the value model.
#pragma once

#include <cstdint>
#include <string>

#include "vexa/binding/value/binding_result.h"

namespace Vexa {

inline constexpr std::uint64_t kYamlAliasBudgetPerByte = 16;
inline constexpr std::uint64_t kYamlAliasBudgetFloor = 65536;
inline constexpr std::uint32_t kYamlMaxDepth = 1000;

// Decodes the one YAML document of `text` (UTF-8, all of its bytes).
[[nodiscard]] BindingResult FromYaml(const std::string& text);

}  // namespace Vexa
