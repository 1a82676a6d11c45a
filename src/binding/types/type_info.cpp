/*
 * Maps type codes and TypeInfo records onto the names and numbers that messages, help and the host
 * export show. Codes outside 1 to 19 read as no type, and enum and structure names come from the
 * descriptor captured in the TypeInfo.
 */
#include "vexa/binding/types/type_info.h"

#include "vexa/binding/types/type_descriptors.h"

namespace Vexa {
namespace {

// Indexed by the code's number, so entries must stay in TypeCode order; slot 0 belongs to None.
constexpr const char* kCodeNames[] = {
    "",      "bool",   "int8",   "uint8",  "int16", "uint16", "int32", "uint32", "int64",    "uint64",
    "float", "double", "string", "object", "blob",  "vector", "enum",  "struct", "callback", "map",
};

bool InRange(TypeCode code) noexcept {
  auto number = static_cast<std::int32_t>(code);
  return number >= 1 && number <= 19;
}

bool IsNamedByDescriptor(TypeCode code) noexcept { return code == TypeCode::Enum || code == TypeCode::Struct; }

const std::string& EmptyText() noexcept {
  static const std::string empty;
  return empty;
}

}  // namespace

const char* TypeCodeName(TypeCode code) noexcept {
  return InRange(code) ? kCodeNames[static_cast<std::int32_t>(code)] : "";
}

std::uint32_t ExportedTypeCode(TypeCode code) noexcept { return InRange(code) ? static_cast<std::uint32_t>(code) : 0u; }

std::string TypeName(const TypeInfo& info) {
  if (IsNamedByDescriptor(info.code) && info.descriptor != nullptr) return info.descriptor->name;
  return TypeCodeName(info.code);
}

std::string ElementTypeName(const TypeInfo& info) {
  if (info.code != TypeCode::Vector && info.code != TypeCode::Map) return {};
  // For a vector of vectors of structures, elementCode is Vector, so this returns "vector" even
  // though a descriptor is present.
  if (IsNamedByDescriptor(info.elementCode) && info.descriptor != nullptr) return info.descriptor->name;
  return TypeCodeName(info.elementCode);
}

const std::string& ExportedTypeName(const TypeInfo& info) noexcept {
  // Without a captured descriptor, even Enum and Struct report the empty name.
  if (info.descriptor == nullptr) return EmptyText();
  switch (info.code) {
    case TypeCode::Enum:
    case TypeCode::Struct:
      return info.descriptor->name;
    case TypeCode::Vector:
    case TypeCode::Map:
      // A vector of vectors names no type: its elements are vectors, whatever
      // lies innermost.
      return IsNamedByDescriptor(info.elementCode) ? info.descriptor->name : EmptyText();
    default:
      return EmptyText();
  }
}

}  // namespace Vexa
