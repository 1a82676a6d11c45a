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

namespace StringDetail {

template <class Word>
Word LoadWord(const char* p) noexcept {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first min(n, 8) bytes at `p` as a zero-padded word in memory order,
// from fixed-size loads only (a variable-length copy is a call): 4 to 7 bytes
// are two overlapping 4-byte loads, 2 or 3 bytes two 2-byte loads. Nothing
// past the n bytes is read.
inline std::uint64_t LeadingWord(const char* p, std::size_t n) noexcept {
  if (n >= 8) {
    return LoadWord<std::uint64_t>(p);
  }
  if (n >= 4) {
    return LoadWord<std::uint32_t>(p) | (std::uint64_t{LoadWord<std::uint32_t>(p + n - 4)} << (8 * (n - 4)));
  }
  if (n >= 2) {
    return LoadWord<std::uint16_t>(p) | (std::uint64_t{LoadWord<std::uint16_t>(p + n - 2)} << (8 * (n - 2)));
  }
  return n == 1 ? static_cast<unsigned char>(p[0]) : 0u;
}

}  // namespace StringDetail

// The first 8 bytes of a text as a big-endian number, zero-padded: numbers
// compare as the texts' first 8 bytes do, so most name comparisons end with
// one integer comparison. At run time the leading word and a byte swap; a
// shorter text is never read past its end.
constexpr std::uint64_t NamePrefix(std::string_view text) noexcept {
  if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    }
    return prefix;
  }
  const std::uint64_t word = StringDetail::LeadingWord(text.data(), text.size());
  return __builtin_bswap64(word);
}

struct StringEntry {
  std::string text;
  // TextHash(text) under the process's key (text_hash.h); 0 for the shared
  // empty entry, which is never looked up by it.
  std::uint32_t hash = 0;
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
