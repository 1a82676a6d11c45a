// Test types for the conversion tests: an enum "E", small structures with
// optional, required, nested, vector and object members, registered in a
// fresh registry per test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vexa/binding/conversion/conversion.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/binding/value/property.h"

namespace Vexa::ConversionTest {

// The gap at 2 and the negative enumerator let the tables check that unnamed numbers such as 2 or
// 7 are rejected, and that -1 round-trips through text, through Enum values and through the 32-bit
// pattern 4294967295.
enum class E : std::int32_t { Zero = 0, One = 1, Three = 3, Minus = -1 };

struct Inner {
  // Also passed as a type identifier that has no enumerators, in the String and Enum tables, to
  // build Enum values of a non-enum type.
  std::int32_t x = 0;  // required
};

// Every member optional, to show which defaults are left out.
struct Defaults {
  bool flag = false;
  std::int32_t number = 0;
  std::uint64_t big = 0;
  double real = 0.0;
  std::string text;
  E e = E::Zero;
  std::vector<std::int32_t> list;
  Inner inner;  // registered as OptionalInner: its x is optional too
  BindingProperty data;
};

// Same layout as Inner but registered with an optional x, so Defaults can store an Inner member
// while letting its x be left out.
struct OptionalInner {
  std::int32_t x = 0;
};

struct Outer {
  std::int32_t x = 0;
  std::int32_t id = 0;  // required
  std::string name;     // optional
  std::string label;
  E e = E::Zero;
  Inner inner;  // required
  std::vector<Inner> items;
  std::vector<std::string> tags;
  std::vector<BindingProperty> objects;
  std::vector<std::vector<E>> grid;
  std::vector<bool> bits;
  BindingProperty data;
};

// Never registered.
struct Unregistered {
  std::int32_t x = 0;
};

struct HasUnregistered {
  std::vector<Unregistered> list;
};

// Each MemberConversion test calls this on its own new registry, so types added by one test never
// reach another; fields added without a flag argument take whatever AddField's default is.
inline void RegisterTestTypes(TypeRegistry& registry) {
  registry.BeginType<E>("E")
      .AddEnumValue("Zero", 0)
      .AddEnumValue("One", 1)
      .AddEnumValue("Three", 3)
      .AddEnumValue("Minus", -1);
  registry.BeginType<Inner>("Inner").AddField("x", &Inner::x, {}, kFieldRequired);
  registry.BeginType<OptionalInner>("OptionalInner").AddField("x", &OptionalInner::x, {}, kFieldOptional);
  // Every Defaults field is optional; inner uses the long AddField form, giving name, offset,
  // OptionalInner's identifier, native info, converter and flag explicitly, so the Inner storage
  // is described as OptionalInner.
  registry.BeginType<Defaults>("Defaults")
      .AddField("flag", &Defaults::flag, {}, kFieldOptional)
      .AddField("number", &Defaults::number, {}, kFieldOptional)
      .AddField("big", &Defaults::big, {}, kFieldOptional)
      .AddField("real", &Defaults::real, {}, kFieldOptional)
      .AddField("text", &Defaults::text, {}, kFieldOptional)
      .AddField("e", &Defaults::e, {}, kFieldOptional)
      .AddField("list", &Defaults::list, {}, kFieldOptional)
      .AddField("inner", "", MemberOffset(&Defaults::inner), StaticType::Identifier<OptionalInner>(),
                NativeTypeInfo<OptionalInner>(registry), TypeInfo{}, kFieldOptional,
                MakeFieldConverter<OptionalInner>())
      .AddField("data", &Defaults::data, {}, kFieldOptional);
  // Outer mixes required (id, inner), optional (name) and unflagged fields, plus nested vectors, a
  // vector<bool> and BindingProperty members, to cover each member kind in one type.
  registry.BeginType<Outer>("Outer")
      .AddField("x", &Outer::x)
      .AddField("id", &Outer::id, {}, kFieldRequired)
      .AddField("name", &Outer::name, {}, kFieldOptional)
      .AddField("label", &Outer::label)
      .AddField("e", &Outer::e)
      .AddField("inner", &Outer::inner, {}, kFieldRequired)
      .AddField("items", &Outer::items)
      .AddField("tags", &Outer::tags)
      .AddField("objects", &Outer::objects)
      .AddField("grid", &Outer::grid)
      .AddField("bits", &Outer::bits)
      .AddField("data", &Outer::data);
  // Registered with a vector of a type that never gets registered, so conversions can be driven
  // into the missing-type path.
  registry.BeginType<HasUnregistered>("HasUnregistered").AddField("list", &HasUnregistered::list);
}

// Small value makers for tables.
inline BindingProperty Signed(std::int64_t v) {
  BindingProperty p;
  p.SetSigned(v);
  return p;
}
inline BindingProperty Unsigned(std::uint64_t v) {
  BindingProperty p;
  p.SetUnsigned(v);
  return p;
}
inline BindingProperty Float(double v) {
  BindingProperty p;
  p.SetFloat(v);
  return p;
}
inline BindingProperty Bool(bool v) {
  BindingProperty p;
  p.SetBool(v);
  return p;
}
inline BindingProperty Text(const std::string& v) {
  BindingProperty p;
  p.SetString(v);
  return p;
}
// Defaults to E's identifier; tests pass another type's identifier or nullptr to reach the
// unregistered-type and no-type cases.
inline BindingProperty Enum(std::int32_t v, const TypeIdentifier* type = &StaticType::Identifier<E>()) {
  BindingProperty p;
  p.SetEnum(EnumValue{v, type});
  return p;
}
inline BindingProperty Bytes(std::vector<std::uint8_t> bytes) {
  BindingProperty p;
  p.SetBlob(std::move(bytes));
  return p;
}
// A default-constructed property is the Empty kind; every member table expects it to fail with
// kRequired.
inline BindingProperty Empty() { return BindingProperty(); }
// An empty collection is a distinct kind from Empty: Int32 rejects it as "collection." rather than
// as a missing value.
inline BindingProperty EmptyCollection() {
  BindingProperty p;
  p.MakeCollection();
  return p;
}
inline BindingProperty EmptyStructure() {
  BindingProperty p;
  p.MakeStructure();
  return p;
}
// A collection of the given elements, in order.
inline BindingProperty List(std::initializer_list<BindingProperty> elements) {
  BindingProperty p;
  p.MakeCollection();
  std::uint32_t i = 0;
  // Elements go to indexes 0, 1, 2... in list order, so List({a, b}) puts a at 0 and b at 1.
  for (const BindingProperty& element : elements) p.GetElement(i++).Assign(element);
  return p;
}

}  // namespace Vexa::ConversionTest
