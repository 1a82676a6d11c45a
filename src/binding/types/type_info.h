// The kind of a field, argument or return value, as the registry describes it.
//
//   TypeInfo info{TypeCode::Vector, TypeCode::Struct, &itemDescriptor};
//   TypeName(info);         // "vector"
//   ElementTypeName(info);  // the item type's registered name
#pragma once

#include <cstdint>
#include <string>

namespace Vexa {

struct TypeDescriptor;

// Type codes 1 to 19; 0 means "no type". The numbers are part of the host
// export and never change.
enum class TypeCode : std::int32_t {
  None = 0,
  Bool = 1,
  Int8 = 2,
  UInt8 = 3,
  Int16 = 4,
  UInt16 = 5,
  Int32 = 6,
  UInt32 = 7,
  Int64 = 8,
  UInt64 = 9,
  Float = 10,
  Double = 11,
  String = 12,
  Object = 13,  // a BindingProperty held as is
  Blob = 14,    // a byte vector
  Vector = 15,
  Enum = 16,
  Struct = 17,
  Callback = 18,
  Map = 19,  // text keys
};

// "bool", "int8", ... "map" for codes 1 to 19; "" for any other code.
const char* TypeCodeName(TypeCode code) noexcept;

// The code as the host export writes it: its number for 1 to 19, else 0.
std::uint32_t ExportedTypeCode(TypeCode code) noexcept;

// The type of one field, argument or return value.
struct TypeInfo {
  TypeCode code = TypeCode::None;
  // The element's code for Vector and Map; None otherwise.
  TypeCode elementCode = TypeCode::None;
  // The enum or structure involved: the type itself for Enum and Struct, the
  // element type for a vector or map of enums or structures, the innermost
  // element type for vectors of vectors of them; null otherwise. Captured when
  // the field, argument or return value is described, never looked up later.
  const TypeDescriptor* descriptor = nullptr;
};

// The name of a type for messages and help: the code's name, except that an
// enum or structure with a descriptor is named by its registered name.
std::string TypeName(const TypeInfo& info);

// The element's name of a vector or map, by the same rule applied to the
// element code; "" for other types.
std::string ElementTypeName(const TypeInfo& info);

// The registered name of the enum or structure involved, as the host export
// reports it for codes Enum and Struct, and Vector and Map of enums or
// structures; "" otherwise (vectors of vectors included).
const std::string& ExportedTypeName(const TypeInfo& info) noexcept;

}  // namespace Vexa
