// The hash that files a text in a string table, keyed with a secret drawn once
// per process.
//
// Nothing outside the process ever sees it: it is neither stored nor sent, so
// it is free to be fast rather than stable. Eight bytes at a time, each word
// folded into a 32-bit state by one 32 x 32 -> 64-bit multiplication (a single
// instruction on 32-bit x86 too) with key words mixed into both factors; the
// length and a third key word go into a last multiplication. Without the key,
// a sender cannot tell which texts share a hash; should a run of one hash grow
// long anyway, the string table files the rest by a stronger keyed hash
// (string_table.h).
//
// Names that leave the process (type ids, export records) keep their FNV-1a
// hashes (binding/types/type_identifier.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexa/binding/value/string_entry.h"

namespace Vexa {

struct TextHashKey {
  std::uint32_t start = 0;   // the state before the first word
  std::uint32_t word = 0;    // mixed into each word's high half
  std::uint32_t finish = 0;  // mixed into the state before the length
  std::uint32_t length = 0;  // mixed into the length
};

// Drawn once per process, from the same source as the string table's
// stronger keyed hash but independent of its key.
const TextHashKey& ProcessTextHashKey() noexcept;

namespace TextHashDetail {

inline std::uint32_t Fold(std::uint64_t product) noexcept {
  return static_cast<std::uint32_t>(product) ^ static_cast<std::uint32_t>(product >> 32);
}

// The state after one 8-byte word (its low and high halves, little-endian).
inline std::uint32_t Step(const TextHashKey& key, std::uint32_t state, std::uint32_t low,
                          std::uint32_t high) noexcept {
  return Fold(std::uint64_t{low ^ state} * (high ^ key.word));
}

}  // namespace TextHashDetail

inline std::uint32_t TextHash(const TextHashKey& key, std::string_view text) noexcept {
  using StringDetail::LoadWord;
  const char* p = text.data();
  std::size_t left = text.size();
  std::uint32_t state = key.start;
  for (; left > 8; p += 8, left -= 8) {
    state = TextHashDetail::Step(key, state, LoadWord<std::uint32_t>(p), LoadWord<std::uint32_t>(p + 4));
  }
  // The last 1 to 8 bytes, zero-padded; the length below tells "a" from "a\0".
  const std::uint64_t last = StringDetail::LeadingWord(p, left);
  state = TextHashDetail::Step(key, state, static_cast<std::uint32_t>(last), static_cast<std::uint32_t>(last >> 32));
  return TextHashDetail::Fold(std::uint64_t{state ^ key.finish} *
                              (static_cast<std::uint32_t>(text.size()) ^ key.length));
}

// Under the process's key.
inline std::uint32_t TextHash(std::string_view text) noexcept { return TextHash(ProcessTextHashKey(), text); }

}  // namespace Vexa
