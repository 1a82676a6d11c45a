#include "vexa/binding/value/text_hash.h"

#include "vexa/binding/value/internal/keyed_hash.h"

namespace Vexa {
namespace {

// Two outputs of the stronger hash under the process key: they reveal
// nothing of that key, and the two hashes' keys stay independent.
TextHashKey DeriveKey() noexcept {
  const Internal::HashKey& secret = Internal::ProcessHashKey();
  const std::uint64_t first = Internal::KeyedHash(secret, "text hash key, first half");
  const std::uint64_t second = Internal::KeyedHash(secret, "text hash key, second half");
  return TextHashKey{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first >> 32),
                     static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(second >> 32)};
}

}  // namespace

const TextHashKey& ProcessTextHashKey() noexcept {
  static const TextHashKey key = DeriveKey();
  return key;
}

}  // namespace Vexa
