// The member converters: one FieldConverter per native member type, and the
// FieldConverterFor<M> mapping through which TypeBuilder::AddField picks the
// converter of a member.
//
//   FieldConverterFor<std::int32_t>::Make();               // int32 rules
//   FieldConverterFor<std::vector<Item>>::Make();          // vector of Item
//
// Supported member types: bool; every signed and unsigned integer width
// ("int8" to "int64", "uint8" to "uint64"); float and double; std::string;
// enums (32-bit values, checked against the enum's registered enumerators);
// registered structures (any other class type); BindingProperty ("object");
// std::vector<std::uint8_t> (a blob); std::vector of any supported type,
// nested vectors included.
//
// FromProperty fails on an Empty source with "A value for '<field>' is
// required."; on any failure a scalar member is left at its zero value.
// Converters hold no state and may be shared between threads.
//
// Conversion recurses once per level of the native type (a structure member,
// a vector element), never per level of the dynamic value: a BindingProperty
// member is copied with Assign, which walks any depth without recursion.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "vexa/binding/conversion/conversion_structure.h"
#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_info.h"
#include "vexa/binding/types/type_native.h"
#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

class TypeRegistry;

// The non-template cores that the converter templates share. Each Read*
// leaves its `value` at zero unless it succeeds.
namespace ConverterDetail {

void ReadBool(BindingResult& result, const BindingProperty& source, const std::string& fieldName, bool& value);
void ReadSigned(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                const char* typeName, std::int64_t min, std::int64_t max, std::int64_t& value);
void ReadUnsigned(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                  const char* typeName, std::uint64_t max, std::uint64_t& value);
void ReadFloating(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                  const char* typeName, double min, double max, double& value);
void ReadString(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                const TypeRegistry& registry, std::string& value);
// `type` is the enum's descriptor (null when the enum is not registered;
// `native` then names it in messages).
void ReadEnum(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
              const TypeDescriptor* type, const TypeIdentifier& native, std::int32_t& value);
void ReadObject(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                BindingProperty& value);
void ReadBlob(BindingResult& result, const BindingProperty& source, const std::string& fieldName, Blob& value);

void WriteEnum(BindingResult& result, std::int32_t value, const TypeDescriptor* type, const TypeIdentifier& native);

// Checks that `source` is a Collection (failing otherwise) and returns its
// element count.
bool BeginVectorRead(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                     std::uint32_t& count);
// Makes `result` an empty collection with room for `count` elements.
void BeginVectorWrite(BindingResult& result, std::size_t count);
// Moves `element` into element `index` of `result`, or fails `result` with
// the element's message. Returns whether the conversion may go on.
bool EndVectorElement(BindingResult& result, std::uint32_t index, BindingResult& element);

template <class T>
struct VectorTraits : std::false_type {};
template <class T, class A>
struct VectorTraits<std::vector<T, A>> : std::true_type {
  using Element = T;
};

}  // namespace ConverterDetail

class BoolConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override;
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override;
};

class StringConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override;
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override;
};

// A BindingProperty member ("object"): any kind is taken as it is (deep copy).
class ObjectConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override;
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override;
};

// A std::vector<std::uint8_t> member: a Blob value. A Collection of numbers
// is also accepted, each element read with the uint8 rules.
class BlobConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override;
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override;
};

// Signed integer of any width, named by its type code ("int8" ... "int64").
template <class T>
class SignedConverter final : public FieldConverter {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 8);

 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor*, const TypeRegistry&) const override {
    std::int64_t value = 0;
    ConverterDetail::ReadSigned(result, source, fieldName, TypeCodeName(NativeTypeCode<T>()),
                                std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value);
    *static_cast<T*>(member) = static_cast<T>(value);
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                  const TypeRegistry&) const override {
    result.Value().SetSigned(*static_cast<const T*>(member));
  }
};

// Unsigned integer of any width ("uint8" ... "uint64").
template <class T>
class UnsignedConverter final : public FieldConverter {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) <= 8);

 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor*, const TypeRegistry&) const override {
    std::uint64_t value = 0;
    ConverterDetail::ReadUnsigned(result, source, fieldName, TypeCodeName(NativeTypeCode<T>()),
                                  std::numeric_limits<T>::max(), value);
    *static_cast<T*>(member) = static_cast<T>(value);
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                  const TypeRegistry&) const override {
    result.Value().SetUnsigned(*static_cast<const T*>(member));
  }
};

// float ("float", range +-FLT_MAX) or double ("double", range +-DBL_MAX).
template <class T>
class FloatingConverter final : public FieldConverter {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);

 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor*, const TypeRegistry&) const override {
    double value = 0.0;
    ConverterDetail::ReadFloating(result, source, fieldName, TypeCodeName(NativeTypeCode<T>()),
                                  std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), value);
    *static_cast<T*>(member) = static_cast<T>(value);
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                  const TypeRegistry&) const override {
    result.Value().SetFloat(static_cast<double>(*static_cast<const T*>(member)));
  }
};

// The descriptor `type` that the enum and structure converters are handed is
// the one the member's field captured when it was added (for a whole value,
// the one its caller found). They never look the type up again: a member whose
// type was registered after it converts as a member of an unregistered type,
// just as the export describes it.

// A native enum, converted through its descriptor. Without one no number or
// text names an enumerator ("1 is not a valid #1A2B3C4D enumeration value for
// 'mood'.", naming the type by its identifier); writing needs none.
template <class T>
class EnumConverter final : public FieldConverter {
  static_assert(std::is_enum_v<T>);

 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry&) const override {
    std::int32_t value = 0;
    ConverterDetail::ReadEnum(result, source, fieldName, type, StaticType::Identifier<T>(), value);
    *static_cast<T*>(member) = static_cast<T>(value);
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry&) const override {
    ConverterDetail::WriteEnum(result, static_cast<std::int32_t>(*static_cast<const T*>(member)), type,
                               StaticType::Identifier<T>());
  }
};

// A registered structure, converted field by field through its descriptor;
// without one it fails with the unregistered-structure texts.
template <class T>
class StructureConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override {
    FromBindingProperty(result, member, source, fieldName, type, registry);
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override {
    ToBindingProperty(result, member, type, registry);
  }
};

namespace ConverterDetail {

template <class M>
struct Select;

}  // namespace ConverterDetail

// The converter class for members of type M.
template <class M>
using ConverterOf = typename ConverterDetail::Select<std::remove_cv_t<M>>::Type;

// std::vector<T> of any supported T. `type` (the element's enum or structure
// descriptor, if any) is handed to every element.
template <class T>
class VectorConverter final : public FieldConverter {
 public:
  void FromProperty(BindingResult& result, void* member, const BindingProperty& source, const std::string& fieldName,
                    const TypeDescriptor* type, const TypeRegistry& registry) const override {
    auto& vector = *static_cast<std::vector<T>*>(member);
    vector.clear();
    std::uint32_t count = 0;
    if (!ConverterDetail::BeginVectorRead(result, source, fieldName, count)) return;
    vector.resize(count);
    const auto elements = source.Elements();
    for (std::uint32_t i = 0; i < count && result.Succeeded(); ++i) {
      // Empty elements leave the native element at its default.
      if (elements[i].IsEmpty()) continue;
      if constexpr (std::is_same_v<T, bool>) {
        bool value = false;
        element_.FromProperty(result, &value, elements[i], fieldName, type, registry);
        vector[i] = value;
      } else {
        element_.FromProperty(result, &vector[i], elements[i], fieldName, type, registry);
      }
    }
  }
  void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                  const TypeRegistry& registry) const override {
    const auto& vector = *static_cast<const std::vector<T>*>(member);
    ConverterDetail::BeginVectorWrite(result, vector.size());
    for (std::size_t i = 0; i < vector.size(); ++i) {
      BindingResult element;
      if constexpr (std::is_same_v<T, bool>) {
        const bool value = vector[i];
        element_.ToProperty(element, &value, type, registry);
      } else {
        element_.ToProperty(element, &vector[i], type, registry);
      }
      if (!ConverterDetail::EndVectorElement(result, static_cast<std::uint32_t>(i), element)) return;
    }
  }

 private:
  ConverterOf<T> element_;
};

namespace ConverterDetail {

template <class M>
struct Select {
  // Every class type that is not one of the library types below is taken as
  // a registered structure.
  static constexpr bool kStructure = std::is_class_v<M> && !VectorTraits<M>::value && !std::is_same_v<M, std::string> &&
                                     !std::is_same_v<M, BindingProperty> && !NativeDetail::IsTextMap<M>::value;
  using Type = std::conditional_t<kStructure, StructureConverter<M>, void>;
};
template <>
struct Select<bool> {
  using Type = BoolConverter;
};
template <>
struct Select<std::string> {
  using Type = StringConverter;
};
template <>
struct Select<BindingProperty> {
  using Type = ObjectConverter;
};
template <>
struct Select<float> {
  using Type = FloatingConverter<float>;
};
template <>
struct Select<double> {
  using Type = FloatingConverter<double>;
};
template <>
struct Select<std::vector<std::uint8_t>> {
  using Type = BlobConverter;
};
template <class T, class A>
struct Select<std::vector<T, A>> {
  using Type = std::conditional_t<std::is_same_v<A, std::allocator<T>>, VectorConverter<T>, void>;
};
template <class M>
requires(std::is_integral_v<M> && !std::is_same_v<M, bool>) struct Select<M> {
  using Type = std::conditional_t<std::is_signed_v<M>, SignedConverter<M>, UnsignedConverter<M>>;
};
template <class M>
requires std::is_enum_v<M>
struct Select<M> {
  using Type = EnumConverter<M>;
};

// Whether M has a converter (vectors: when their elements have one).
template <class M>
struct Supported : std::bool_constant<!std::is_void_v<typename Select<M>::Type>> {};
template <class T, class A>
struct Supported<std::vector<T, A>> : std::bool_constant<!std::is_void_v<typename Select<std::vector<T, A>>::Type> &&
                                                         Supported<std::remove_cv_t<T>>::value> {};

}  // namespace ConverterDetail

template <class M>
struct FieldConverterFor<M, std::enable_if_t<ConverterDetail::Supported<M>::value>> {
  static std::unique_ptr<FieldConverter> Make() { return std::make_unique<ConverterOf<M>>(); }
};

// The converter for members of type M, for fields added by hand.
template <class M>
std::unique_ptr<FieldConverter> MakeFieldConverter() {
  static_assert(ConverterDetail::Supported<std::remove_cv_t<M>>::value, "no converter for this member type");
  return FieldConverterFor<std::remove_cv_t<M>>::Make();
}

}  // namespace Vexa
