// The binding layer's own access to a value's members, for the walks and
// conversions that live outside property.cpp.
#pragma once

#include <new>

#include "vexa/binding/value/internal/records.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

struct PropertyAccess {
  using Payload = BindingProperty::Payload;

  static Payload& PayloadOf(BindingProperty& value) noexcept { return value.payload_; }
  static const Payload& PayloadOf(const BindingProperty& value) noexcept { return value.payload_; }
  static void SetKind(BindingProperty& value, BindingPropertyKind kind) noexcept { value.kind_ = kind; }
  static bool HoldsOutOfLine(const BindingProperty& value) noexcept { return value.HoldsOutOfLine(); }

  // Builds an Empty element of a container of the tree with `context`.
  static BindingProperty* ConstructChild(void* slot, PropertyContext* context) noexcept {
    return new (slot) BindingProperty(BindingProperty::ChildTag{}, context);
  }

  // Hands `from`'s payload and kind to `to` (which must be Empty) and
  // leaves `from` Empty; both must belong to one context.
  static void Transfer(BindingProperty& to, BindingProperty& from) noexcept {
    to.payload_ = from.payload_;
    to.kind_ = from.kind_;
    from.payload_.bits = 0;
    from.kind_ = BindingPropertyKind::Empty;
  }
};

namespace PropertyWalk {

// Releases everything `value` holds at any depth and leaves it Empty. With
// `releaseAll` clear only what lives outside the context is freed (heap
// blocks, blob bytes): the whole context, its strings and pages, is about to
// go with the root.
void Release(PropertyContext& context, BindingProperty& value, bool releaseAll) noexcept;

// Deep copy of `source` into `target`, an Empty value of `context`.
void CopyInto(PropertyContext& context, BindingProperty& target, const BindingProperty& source);

// Whether `target` is `root` or lies anywhere inside it.
bool Contains(const BindingProperty& root, const BindingProperty* target) noexcept;

}  // namespace PropertyWalk
}  // namespace Vexa
