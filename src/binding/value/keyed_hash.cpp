#include <chrono>
#include <cstdint>
#include <random>

#include "vexa/binding/value/internal/keyed_hash.h"

namespace Vexa::Internal {
namespace {

// Spreads a weak source over all 64 bits (the finaliser of splitmix64).
std::uint64_t Spread(std::uint64_t x) noexcept {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

HashKey DrawKey() noexcept {
  static const int anchor = 0;
  std::uint64_t fallback = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  fallback ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor)) << 16;
  HashKey key{Spread(fallback), Spread(fallback ^ 0x5bd1e9955bd1e995ull)};
  try {
    std::random_device device;
    for (std::uint64_t* word : {&key.k0, &key.k1}) {
      *word ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
  } catch (...) {
    // No random source: the clock and the address alone.
  }
  return key;
}

}  // namespace

const HashKey& ProcessHashKey() noexcept {
  static const HashKey key = DrawKey();
  return key;
}

}  // namespace Vexa::Internal
