// Helpers shared by the tests of the JSON, MessagePack and YAML readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "vexa/binding/value/property.h"
#include "vexa/codecs/json.h"

namespace Vexa::CodecTest {

// The value with its kinds spelled out: ~ for Empty, s-1 / u7 / f1.5 for the
// number kinds, strings as JSON, blobs as bin: and their bytes in hex,
// containers as in JSON without spaces.
inline std::string Describe(const BindingProperty& value) {
  char text[40];
  switch (value.Kind()) {
    case BindingPropertyKind::Empty:
      return "~";
    case BindingPropertyKind::Bool:
      return value.GetBool() ? "true" : "false";
    case BindingPropertyKind::Signed:
      std::snprintf(text, sizeof text, "s%lld", static_cast<long long>(value.GetSigned()));
      return text;
    case BindingPropertyKind::Unsigned:
      std::snprintf(text, sizeof text, "u%llu", static_cast<unsigned long long>(value.GetUnsigned()));
      return text;
    case BindingPropertyKind::Float:
      std::snprintf(text, sizeof text, "f%.17g", value.GetFloat());
      return text;
    case BindingPropertyKind::Blob: {
      std::string out = "bin:";
      for (const std::uint8_t byte : value.GetBlob()) {
        std::snprintf(text, sizeof text, "%02x", byte);
        out += text;
      }
      return out;
    }
    case BindingPropertyKind::Collection: {
      std::string out = "[";
      for (const BindingProperty& element : value.Elements()) {
        out += (out.size() > 1 ? "," : "") + Describe(element);
      }
      return out + "]";
    }
    case BindingPropertyKind::Structure: {
      std::string out = "{";
      for (const auto field : value.Fields()) {
        BindingProperty name;
        name.SetString(field.name.text);
        out += (out.size() > 1 ? "," : "") + ToJson(name) + ":" + Describe(field.value);
      }
      return out + "}";
    }
    default:
      return ToJson(value);
  }
}

// Whether a Float occurs anywhere in the value. Doubles are read with the
// reader's standard precision, which may miss the nearest double by a unit in
// the last place, so a written double does not always read back exactly.
inline bool HoldsFloat(const BindingProperty& value) {
  if (value.Kind() == BindingPropertyKind::Float) {
    return true;
  }
  for (const BindingProperty& element : value.Elements()) {
    if (HoldsFloat(element)) {
      return true;
    }
  }
  for (const auto field : value.Fields()) {
    if (HoldsFloat(field.value)) {
      return true;
    }
  }
  return false;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes from hexadecimal pairs, spaces ignored: Bytes("92 01 a1 78").
inline std::string Bytes(std::string_view hex) {
  std::string bytes;
  int high = -1;
  for (const char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return bytes;
}

// `piece` written `count` times over, for deeply nested or very long input.
inline std::string Repeat(const std::string& piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

}  // namespace Vexa::CodecTest
