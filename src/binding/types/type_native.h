// How native member types map onto the registry's type codes, and the typed
// field shorthands of TypeBuilder. Included by type_registry.h.
//
//   NativeTypeCode<std::int32_t>()                  // TypeCode::Int32
//   NativeTypeInfo<std::vector<Item>>(registry)     // Vector, element Struct, Item's descriptor
//
// Member types and their codes: bool; the sized integers (by signedness and
// width, whatever their spelling); float; double; std::string; BindingProperty
// ("object"); std::vector<std::uint8_t> ("blob"); std::vector<T> ("vector",
// element T); std::map / std::unordered_map with std::string keys ("map",
// element the mapped type); enums; other class types ("struct"). Anything else
// is TypeCode::None.
//
// Converters come from FieldConverterFor<M>, which the conversion module
// specialises for each member type it supports (binding/conversion/converters.h):
//
//   template <> struct FieldConverterFor<bool> {
//       static std::unique_ptr<FieldConverter> Make();
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "vexa/binding/types/type_builders.h"
#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_info.h"

namespace Vexa {

class TypeRegistry;

// The converter of native members of type M; specialised by the conversion
// module, each with `static std::unique_ptr<FieldConverter> Make();`.
template <class M, class Enable = void>
struct FieldConverterFor;

namespace NativeDetail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};

template <class T>
struct IsTextMap : std::false_type {};
template <class V, class C, class A>
struct IsTextMap<std::map<std::string, V, C, A>> : std::true_type {
  using Element = V;
};
template <class V, class H, class E, class A>
struct IsTextMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {
  using Element = V;
};

template <class M>
constexpr TypeCode IntegerCode() noexcept {
  constexpr bool isSigned = std::is_signed_v<M>;
  switch (sizeof(M)) {
    case 1:
      return isSigned ? TypeCode::Int8 : TypeCode::UInt8;
    case 2:
      return isSigned ? TypeCode::Int16 : TypeCode::UInt16;
    case 4:
      return isSigned ? TypeCode::Int32 : TypeCode::UInt32;
    case 8:
      return isSigned ? TypeCode::Int64 : TypeCode::UInt64;
    default:
      return TypeCode::None;
  }
}

// The descriptor registered under T's id, for enum and structure types.
const TypeDescriptor* DescriptorById(const TypeRegistry& registry, std::uint32_t id);

// The element type of (nested) vectors, all the way in.
template <class T>
struct Innermost {
  using Type = T;
};
template <class T, class A>
struct Innermost<std::vector<T, A>> : Innermost<std::remove_cv_t<T>> {};

}  // namespace NativeDetail

template <class M>
constexpr TypeCode NativeTypeCode() noexcept {
  using T = std::remove_cv_t<M>;
  if constexpr (std::is_same_v<T, bool>)
    return TypeCode::Bool;
  else if constexpr (std::is_integral_v<T>)
    return NativeDetail::IntegerCode<T>();
  else if constexpr (std::is_same_v<T, float>)
    return TypeCode::Float;
  else if constexpr (std::is_same_v<T, double>)
    return TypeCode::Double;
  else if constexpr (std::is_same_v<T, std::string>)
    return TypeCode::String;
  else if constexpr (std::is_same_v<T, BindingProperty>)
    return TypeCode::Object;
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return TypeCode::Blob;
  else if constexpr (NativeDetail::IsVector<T>::value)
    return TypeCode::Vector;
  else if constexpr (NativeDetail::IsTextMap<T>::value)
    return TypeCode::Map;
  else if constexpr (std::is_enum_v<T>)
    return TypeCode::Enum;
  else if constexpr (std::is_class_v<T>)
    return TypeCode::Struct;
  else
    return TypeCode::None;
}

// The TypeInfo of a member of type M. Enum and structure descriptors (of M, or
// of the element of a vector or map, or of the innermost element of vectors of
// vectors) are looked up in `registry` by id, now: a type registered later is
// not seen, and the member converts as one of an unregistered type.
template <class M>
TypeInfo NativeTypeInfo(const TypeRegistry& registry) {
  using T = std::remove_cv_t<M>;
  constexpr TypeCode code = NativeTypeCode<T>();
  TypeInfo info;
  info.code = code;
  if constexpr (code == TypeCode::Enum || code == TypeCode::Struct) {
    info.descriptor = NativeDetail::DescriptorById(registry, StaticType::Id<T>());
  } else if constexpr (code == TypeCode::Vector || code == TypeCode::Map) {
    using Element = std::remove_cv_t<typename std::conditional_t<code == TypeCode::Vector, NativeDetail::IsVector<T>,
                                                                 NativeDetail::IsTextMap<T>>::Element>;
    info.elementCode = NativeTypeCode<Element>();
    using Inner = typename NativeDetail::Innermost<Element>::Type;
    constexpr TypeCode innerCode = NativeTypeCode<Inner>();
    if constexpr (innerCode == TypeCode::Enum || innerCode == TypeCode::Struct)
      info.descriptor = NativeDetail::DescriptorById(registry, StaticType::Id<Inner>());
  }
  return info;
}

// The byte offset of a data member. Works on storage that holds no object:
// only addresses are computed, no member is read.
template <class S, class M>
std::uint32_t MemberOffset(M S::*member) noexcept {
  alignas(S) unsigned char storage[sizeof(S)];
  const S* object = reinterpret_cast<const S*>(storage);
  return static_cast<std::uint32_t>(reinterpret_cast<const unsigned char*>(&(object->*member)) - storage);
}

template <class S, class M>
TypeBuilder& TypeBuilder::AddField(std::string_view name, M S::*member, std::string_view description,
                                   std::uint32_t flags, bool optionalForHelp) {
  return AddFieldAt<M>(name, MemberOffset(member), description, flags, optionalForHelp);
}

template <class M>
TypeBuilder& TypeBuilder::AddFieldAt(std::string_view name, std::uint32_t offset, std::string_view description,
                                     std::uint32_t flags, bool optionalForHelp) {
  if (exists_) return *this;
  return AddField(name, description, offset, StaticType::Identifier<M>(), NativeTypeInfo<M>(*registry_), TypeInfo{},
                  flags, FieldConverterFor<std::remove_cv_t<M>>::Make(), optionalForHelp);
}

}  // namespace Vexa
