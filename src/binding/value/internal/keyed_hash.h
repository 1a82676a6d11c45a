// A keyed 64-bit hash of bytes (SipHash with a configurable number of rounds)
// and the process's secret key for it.
//
// The string table files a text by its FNV-1a hash, which anyone can collide
// at will. Texts that do collide are filed again by this hash instead, whose
// key is drawn when the process starts: without the key, nobody outside can
// choose texts that collide under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vexa::Internal {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Drawn once per process from the system's random source (mixed with the
// clock and an address, should that source fail).
const HashKey& ProcessHashKey() noexcept;

namespace SipDetail {

constexpr std::uint64_t Rotate(std::uint64_t x, int bits) noexcept { return (x << bits) | (x >> (64 - bits)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void Round() noexcept {
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
  }
};

// Little-endian whatever the target, one byte at a time (compilers make one
// load of it).
constexpr std::uint64_t LoadLittle(const char* bytes, std::size_t count) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return word;
}

}  // namespace SipDetail

// `CompressionRounds` per 8-byte word and `FinalRounds` at the end.
template <int CompressionRounds = 1, int FinalRounds = 3>
constexpr std::uint64_t KeyedHash(const HashKey& key, std::string_view text) noexcept {
  SipDetail::State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
                     key.k1 ^ 0x7465646279746573ull};
  const char* p = text.data();
  std::size_t left = text.size();
  const auto absorb = [&s](std::uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < CompressionRounds; ++i) {
      s.Round();
    }
    s.v0 ^= word;
  };
  for (; left >= 8; p += 8, left -= 8) {
    absorb(SipDetail::LoadLittle(p, 8));
  }
  absorb(SipDetail::LoadLittle(p, left) | (static_cast<std::uint64_t>(text.size() & 0xff) << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < FinalRounds; ++i) {
    s.Round();
  }
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace Vexa::Internal
