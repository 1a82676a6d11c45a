// The kinds of a dynamic value and their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace Vexa {

// The numbers are part of the contract (they appear in messages and tests).
enum class BindingPropertyKind : std::uint8_t {
  Empty = 0,
  Bool = 1,
  Signed = 2,
  Unsigned = 3,
  Float = 4,
  String = 5,
  Blob = 6,
  Enum = 7,
  Collection = 8,
  Structure = 9,
};

// "empty", "bool", "signed", "unsigned", "float", "string", "blob", "enum",
// "collection", "structure"; any other number gives "".
std::string_view KindName(BindingPropertyKind kind) noexcept;

}  // namespace Vexa
