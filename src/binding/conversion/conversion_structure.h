// Conversion between a registered native structure and a Structure value,
// driven by the structure's TypeDescriptor.
//
//   BindingResult result;
//   ToBindingProperty(result, &session, registry.FindType<LoginSession>(), registry);
//   // result.Value() is a Structure with one field per member
//
//   BindingResult back;
//   FromBindingProperty(back, &session, reply, "<value>", registry.FindType<LoginSession>(), registry);
//
// Both do nothing when `result` has already failed, so the first failure wins.
// Members are visited in registration order and the first member that fails
// ends the conversion with that member's message; members converted before it
// keep their new values.
#pragma once

#include <string>

#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

class TypeRegistry;

// Native structure at `native` to a Structure value in `result`. A field that
// is optional and holds its default (empty, false, 0, 0.0, enum 0, or a text,
// blob, collection or structure of size 0) is left out; every other field is
// written, even when Empty. A null `type` fails: the structure is unregistered.
void ToBindingProperty(BindingResult& result, const void* native, const TypeDescriptor* type,
                       const TypeRegistry& registry);

// Structure value `source` to the native structure at `native`. `fieldName`
// names the whole value in messages ("<value>" at the top, the member name for
// a nested structure). Fields absent from `source` (or Empty there) keep their
// native values unless the field is required; fields of `source` that match no
// member are ignored.
void FromBindingProperty(BindingResult& result, void* native, const BindingProperty& source,
                         const std::string& fieldName, const TypeDescriptor* type, const TypeRegistry& registry);

}  // namespace Vexa
