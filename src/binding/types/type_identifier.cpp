/*
 * Defines the single id-0 identifier that values without a native type share.
 */
#include "vexa/binding/types/type_identifier.h"

namespace Vexa::StaticType {

const TypeIdentifier& None() noexcept {
  static constexpr TypeIdentifier identifier{kNoneId};
  return identifier;
}

}  // namespace Vexa::StaticType
