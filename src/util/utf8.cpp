/*
 * Checks the UTF-8 sequence at one position: the lead byte sets the length, and the decoded code
 * point is then range-checked.
 */
#include "vexa/util/utf8.h"

#include <cstdint>

namespace Vexa {

std::size_t Utf8ValidLength(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t length = Utf8SequenceLength(byte(at));
  if (length <= 1) return length;
  if (length > text.size() - at) return 0;
  // The lead byte's payload bits: 5, 4 or 3 of them.
  std::uint32_t point = byte(at) & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsUtf8Continuation(byte(at + i))) return 0;
    // For E2 82 AC this builds 0x2, then 0x82, then 0x20AC.
    point = (point << 6) | (byte(at + i) & 0x3Fu);
  }
  // Two-byte overlong forms need no test here, because Utf8SequenceLength already refuses the
  // leads 0xC0 and 0xC1.
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
      (point >= 0xD800 && point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace Vexa
