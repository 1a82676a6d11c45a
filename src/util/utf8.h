// UTF-8 one byte at a time: what a lead byte opens, and whether the sequence
// at a place is whole and well formed. For cutting a text without splitting a
// character, and for writers whose readers refuse broken text.
//
//   Utf8SequenceLength(0xE2);             // 3: the lead byte of a three-byte sequence
//   Utf8SequenceLength(0x82);             // 0: a continuation byte opens nothing
//   Utf8ValidLength("\xE2\x82\xAC", 0);   // 3: the euro sign
//   Utf8ValidLength("\xC0\x80", 0);       // 0: an overlong form
#pragma once

#include <cstddef>
#include <string_view>

namespace Vexa {

constexpr bool IsUtf8Continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The length of the sequence `lead` opens: 1 for ASCII, 2 to 4 for the lead
// byte of a longer one, 0 for a byte that cannot open one (a continuation
// byte, 0xC0, 0xC1, 0xF5 and above).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The length of the sequence at text[at] when it is whole and well formed
// (no overlong form, no surrogate, nothing past U+10FFFF), else 0.
std::size_t Utf8ValidLength(std::string_view text, std::size_t at) noexcept;

}  // namespace Vexa
