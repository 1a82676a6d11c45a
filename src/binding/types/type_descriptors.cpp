/*
 * Looks up a registered type's fields by name and its enumerators by value, both by linear scan.
 */
#include "vexa/binding/types/type_descriptors.h"

namespace Vexa {

const FieldDescriptor* TypeDescriptor::FindField(std::string_view fieldName) const noexcept {
  std::uint32_t hash = Fnv1a32(fieldName);
  for (const FieldDescriptor& field : fields) {
    if (field.nameHash == hash && field.name == fieldName) return &field;
  }
  return nullptr;
}

const std::string* TypeDescriptor::EnumeratorName(std::int32_t value) const noexcept {
  for (const auto& [name, enumerator] : enumerators) {
    // With duplicate values, the name-ordered map makes the first name in byte order win.
    if (enumerator.value == value) return &name;
  }
  return nullptr;
}

}  // namespace Vexa
