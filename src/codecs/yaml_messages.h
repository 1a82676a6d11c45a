// The YAML reader's failure texts, each in one place. The positions are the
// event's line and column counted from 1, except in kYamlParserError, which
// quotes libyaml's problem and its mark counted from 0.
#pragma once

namespace Vexa::YamlDetail {

inline constexpr const char* kMultiDocument = "Multi-document YAML is not supported.";
inline constexpr const char* kCyclicAlias = "Cannot deserialize cyclic aliases. Alias \"%1\". At line: %2 col: %3";
inline constexpr const char* kUndefinedAlias = "Undefined alias encountered: \"%1\". At line: %2 col: %3";
inline constexpr const char* kInvalidKey =
    "Invalid mapping key. Only string scalar keys are allowed. At line: %1 col: %2";
inline constexpr const char* kUnexpectedSequence = "Unexpected start of sequence. At line: %1 col: %2";
inline constexpr const char* kUnexpectedMapping = "Unexpected start of mapping. At line: %1 col: %2";
inline constexpr const char* kDuplicateAnchor = "Duplicate occurrence of anchor \"%1\". At line: %2 col: %3";
inline constexpr const char* kParserError = "YAML parser error: %1. At line: %2 col: %3";
inline constexpr const char* kUnsupportedTag = "Unsupported YAML tag '%1'.";
// Aliases copy values, so a few kilobytes of them could otherwise expand
// exponentially (%1 the alias, %2 the budget in copy units).
inline constexpr const char* kAliasBudget =
    "Aliases expand the document beyond %2 copied values and bytes. Alias \"%1\". At line: %3 col: %4";

// %1 the deepest nesting allowed.
inline constexpr const char* kTooDeep = "YAML nested deeper than %1 levels is not supported. At line: %2 col: %3";

}  // namespace Vexa::YamlDetail
