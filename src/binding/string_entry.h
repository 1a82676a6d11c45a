// One interned text of a value tree.
//
// Every string value and field name of a tree points at an entry of its
// context's string table, so equal texts share one copy and one entry. The
// empty text is never stored: it is always the shared EmptyStringEntry().
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Vexa {

// 32-bit FNV-1a over the bytes (offset basis 0x811c9dc5, prime 16777619).
constexpr std::uint32_t HashString(std::string_view text) noexcept {
  std::uint32_t hash = 0x811c9dc5u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The first 8 bytes of a text as a big-endian number, zero-padded: numbers
// compare as the texts' first 8 bytes do, so most name comparisons end with
// one integer comparison. One load and a byte swap at run time; a shorter
// text is copied into a zeroed word first, never read past its end.
constexpr std::uint64_t NamePrefix(std::string_view text) noexcept {
  if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return prefix;
  }
  // Fixed-size loads only (a variable-length copy is a call): a text of 4 to
  // 7 bytes is two overlapping 4-byte loads, 2 or 3 bytes two 2-byte loads.
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t word = 0;
  if (n >= 8) {
    std::memcpy(&word, p, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    word = head | (std::uint64_t{tail} << (8 * (n - 4)));
  } else if (n >= 2) {
    std::uint16_t head;
    std::uint16_t tail;
    std::memcpy(&head, p, 2);
    std::memcpy(&tail, p + n - 2, 2);
    word = head | (std::uint64_t{tail} << (8 * (n - 2)));
  } else if (n == 1) {
    word = static_cast<unsigned char>(p[0]);
  }
  return __builtin_bswap64(word);
}

struct StringEntry {
  std::string text;
  std::uint32_t hash = HashString({});
  // Values and field names pointing here. The shared empty entry keeps 0.
  std::uint32_t refCount = 0;
  // The next entry of the same hash bucket (owned by the string table).
  StringEntry* next = nullptr;
  std::uint64_t prefix = 0;  // NamePrefix(text)
};

// The one entry of the empty text, shared by all trees; never counted or freed.
const StringEntry& EmptyStringEntry() noexcept;

// Unsigned byte-wise order of two names (a prefix sorts first): <0, 0 or >0.
inline int CompareNames(const StringEntry& a, const StringEntry& b) noexcept {
  if (a.prefix != b.prefix) {
    return a.prefix < b.prefix ? -1 : 1;
  }
  // Names are short: a plain loop beats a call into memcmp.
  const auto* p = reinterpret_cast<const unsigned char*>(a.text.data());
  const auto* q = reinterpret_cast<const unsigned char*>(b.text.data());
  const std::size_t n = a.text.size() < b.text.size() ? a.text.size() : b.text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) {
      return p[i] < q[i] ? -1 : 1;
    }
  }
  return a.text.size() < b.text.size() ? -1 : (a.text.size() > b.text.size() ? 1 : 0);
}

}  // namespace Vexa
