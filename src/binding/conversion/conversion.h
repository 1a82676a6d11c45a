// Native value conversion: native values to BindingProperty and back, driven
// by the descriptions of a TypeRegistry, with failures reported as values.
//
//   BindingResult out = ToValue(session, registry);          // a Structure
//   Api::LoginSession copy;
//   BindingResult in = FromValue(copy, out.Value(), "<value>", registry);
//   if (in.Failed()) log(in.ErrorMessage());
//
// T may be any supported member type (see converters.h): a registered
// structure or enum is found through its TypeIdentifier's id, as is the
// element type of a vector. Messages name `fieldName` for the whole value.
#pragma once

#include <string>
#include <type_traits>

#include "vexa/binding/conversion/conversion_structure.h"
#include "vexa/binding/conversion/converters.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

// The descriptor a value of type T is converted with: that of T, or of the
// innermost element of a vector, when it is a registered enum or structure;
// null otherwise.
template <class T>
const TypeDescriptor* DescriptorFor(const TypeRegistry& registry) {
  using Inner = typename NativeDetail::Innermost<std::remove_cv_t<T>>::Type;
  constexpr TypeCode code = NativeTypeCode<Inner>();
  if constexpr (code == TypeCode::Enum || code == TypeCode::Struct) {
    return registry.FindTypeById(StaticType::Id<Inner>());
  } else {
    return nullptr;
  }
}

// `native` to a value.
template <class T>
BindingResult ToValue(const T& native, const TypeRegistry& registry) {
  BindingResult result;
  ConverterOf<T>().ToProperty(result, &native, DescriptorFor<T>(registry), registry);
  return result;
}

// `source` into `native`; on success the result's value is Empty.
template <class T>
BindingResult FromValue(T& native, const BindingProperty& source, const std::string& fieldName,
                        const TypeRegistry& registry) {
  BindingResult result;
  ConverterOf<T>().FromProperty(result, &native, source, fieldName, DescriptorFor<T>(registry), registry);
  return result;
}

}  // namespace Vexa
