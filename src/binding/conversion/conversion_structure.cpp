/*
 * Walks a registered structure's TypeDescriptor field by field to turn a native structure into a
 * Structure value and back. Each member is handed to the converter its FieldDescriptor names, at
 * the structure's base address plus the field's byte offset. Writing converts each member into a
 * BindingResult of its own and moves it in only on success. Reading passes the caller's result
 * down, so the first member failure stops the walk. Fields with no converter are skipped in both
 * directions.
 */
#include "vexa/binding/conversion/conversion_structure.h"

#include <cstdint>

#include "vexa/binding/conversion/conversion_messages.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/util/format.h"

namespace Vexa {
namespace {

namespace Messages = ConversionMessages;

// What an optional field leaves out of the output.
bool HoldsDefault(const BindingProperty& value) {
  switch (value.Kind()) {
    case BindingPropertyKind::Empty:
      return true;
    case BindingPropertyKind::Bool:
      return !value.GetBool();
    case BindingPropertyKind::Signed:
      return value.GetSigned() == 0;
    case BindingPropertyKind::Unsigned:
      return value.GetUnsigned() == 0;
    case BindingPropertyKind::Float:
      return value.GetFloat() == 0.0;
    case BindingPropertyKind::Enum:
      return value.GetEnum().value == 0;
    case BindingPropertyKind::String:
    case BindingPropertyKind::Blob:
    case BindingPropertyKind::Collection:
    case BindingPropertyKind::Structure:
      return value.Size() == 0;
  }
  // Reached only for a kind outside the listed cases; such a value counts as non-default and is
  // written.
  return false;
}

}  // namespace

void ToBindingProperty(BindingResult& result, const void* native, const TypeDescriptor* type,
                       const TypeRegistry& registry) {
  if (result.Failed()) return;
  if (type == nullptr) {
    result.SetFailure(Messages::kUnregisteredNative);
    return;
  }
  BindingProperty& out = result.Value();
  out.Clear();
  out.MakeStructure();
  // A byte pointer, so that field.offset, a byte count, can be added to it directly.
  const auto* base = static_cast<const unsigned char*>(native);
  for (const FieldDescriptor& field : type->fields) {
    if (field.converter == nullptr) continue;
    // Each member goes into a value of its own, so that a failure of one
    // member leaves nothing half-written in the structure.
    BindingResult member;
    field.converter->ToProperty(member, base + field.offset, field.type.descriptor, registry);
    if (member.Failed()) {
      result.SetFailure(member.ErrorMessage());
      return;
    }
    // The default check runs on the converted value: an optional bool member holding false becomes
    // Bool false and is left out, so reading that output back leaves the native member as it was.
    if (field.IsOptional() && HoldsDefault(member.Value())) continue;
    out.GetField(field.name).MoveFrom(member.Value());
  }
}

void FromBindingProperty(BindingResult& result, void* native, const BindingProperty& source,
                         const std::string& fieldName, const TypeDescriptor* type, const TypeRegistry& registry) {
  if (result.Failed()) return;
  // Checked before the descriptor, so a missing nested structure reports kValueRequired rather
  // than kUnregisteredTarget.
  if (source.IsEmpty()) {
    result.SetFailure(FormatMessage(Messages::kValueRequired, fieldName));
    return;
  }
  if (type == nullptr) {
    result.SetFailure(FormatMessage(Messages::kUnregisteredTarget, fieldName));
    return;
  }
  if (source.Kind() != BindingPropertyKind::Structure) {
    result.SetFailure(FormatMessage(Messages::kNotAStructure, fieldName, type->name));
    return;
  }
  auto* base = static_cast<unsigned char*>(native);
  for (const FieldDescriptor& field : type->fields) {
    // Both the member's FromProperty and the required-field branch below set failures on the
    // shared result, and this check ends the walk on the next pass.
    if (result.Failed()) return;
    const BindingProperty& value = source.FindField(field.name);
    if (!value.IsEmpty()) {
      if (field.converter != nullptr) {
        // The member's own name goes down as fieldName, so nested messages name the member and not
        // the enclosing value.
        field.converter->FromProperty(result, base + field.offset, value, field.name, field.type.descriptor, registry);
      }
    } else if (field.IsRequired()) {
      result.SetFailure(FormatMessage(Messages::kMissingRequiredField, fieldName, type->name, field.name));
    }
  }
}

}  // namespace Vexa
