// How the YAML reader turns one scalar's text into a value.
//
//   ResolveScalar(result, target, "0x1F", 4, nullptr, false);   // Unsigned 31
//   ResolveScalar(result, target, "inf", 3, nullptr, false);    // String "inf"
//   ResolveScalar(result, target, "1", 1, nullptr, true);       // String "1"
//   ResolveScalar(result, target, "abc", 3, "tag:yaml.org,2002:int", false);
//       // fails: "Value abc for 'yaml' of type uint64_t is in an incorrect format"
#pragma once

#include <cstddef>

#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa::YamlDetail {

inline constexpr const char* kStrTag = "tag:yaml.org,2002:str";
inline constexpr const char* kIntTag = "tag:yaml.org,2002:int";
inline constexpr const char* kFloatTag = "tag:yaml.org,2002:float";
inline constexpr const char* kBoolTag = "tag:yaml.org,2002:bool";

// The word lists, compared exactly up to the text's first NUL.
bool IsNullWord(const char* text) noexcept;
bool IsTrueWord(const char* text) noexcept;
bool IsFalseWord(const char* text) noexcept;

// Sets `target` from the scalar `text` (`length` bytes followed by a NUL, as
// libyaml hands them out), its tag (null when it has none) and whether it was
// single- or double-quoted. Returns false when it failed `result` (a failed
// tagged conversion or an unsupported tag); `target` may then be gone with the
// rest of the result's value.
bool ResolveScalar(BindingResult& result, BindingProperty& target, const char* text, std::size_t length,
                   const char* tag, bool quoted);

// The rules for untagged, unquoted text: null words, numbers that C's strtod
// reads whole, the true and false words, then text.
void ResolvePlainScalar(BindingProperty& target, const char* text, std::size_t length);

}  // namespace Vexa::YamlDetail
