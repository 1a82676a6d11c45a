/*
 * Converts a value to text. Bool gives true or false, and integers and enums give their decimal
 * number. Floats use printf's fixed "%f" form, strings give their interned text, and blobs give
 * padded base64. Empty and container values give an empty string.
 */
#include <cstdio>
#include <string>

#include "vexa/binding/value/internal/property_access.h"
#include "vexa/binding/value/property.h"

namespace Vexa {
namespace {

std::string Base64(const Blob& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each started group of 3 bytes becomes 4 characters; 5 bytes give (5 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of 3 bytes is packed into 24 bits and split into four 6-bit indices into the
  // alphabet.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += alphabet[group & 63];
  }
  // A tail of 1 or 2 bytes is zero-padded into a group. One byte gives two characters and "==";
  // two bytes give three characters and "=".
  if (const std::size_t rest = bytes.size() - i; rest != 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) {
      group |= std::uint32_t{bytes[i + 1]} << 8;
    }
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string Fixed(double value) {
  char buffer[64];
  // snprintf returns the length the full text needs, even when that is longer than the buffer.
  const int length = std::snprintf(buffer, sizeof buffer, "%f", value);
  if (length < 0) {
    return {};
  }
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  // Large magnitudes print every integer digit (up to 316 characters).
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

std::string BindingProperty::ToString() const {
  switch (kind_) {
    case BindingPropertyKind::Bool:
      return payload_.boolean ? "true" : "false";
    case BindingPropertyKind::Signed:
      return std::to_string(payload_.signedValue);
    case BindingPropertyKind::Unsigned:
      return std::to_string(payload_.unsignedValue);
    case BindingPropertyKind::Float:
      return Fixed(payload_.floatValue);
    case BindingPropertyKind::String:
      return payload_.string->text;
    case BindingPropertyKind::Blob:
      return Base64(*payload_.blob);
    case BindingPropertyKind::Enum:
      return std::to_string(payload_.enumValue->value);
    // Empty, Collection, Structure and any unknown kind give an empty string.
    default:
      return {};
  }
}

}  // namespace Vexa
