// One value handed to the named formatter, and the table of named parameters
// that a formatted failure keeps.
//
//   ParameterTable table;
//   std::vector<NamedValue> values{NamedValue("GET"), NamedValue(404)};
//   FormatNamed("Error {method}: {code}", values, table);   // "Error %1: %2"
//   table.at("code").AsSigned();                             // 404
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Vexa {

// A boolean, a signed or unsigned 64-bit integer, a double or a text. The kind
// numbers are part of the contract: they pick the "#" type suffix and what
// counts as "empty" for an alternative text.
class NamedValue {
 public:
  enum class Kind : std::uint8_t { Boolean = 1, Signed = 2, Unsigned = 3, Double = 4, Text = 5 };

  // An empty text.
  NamedValue() = default;

  NamedValue(bool value) : kind_(Kind::Boolean) { scalar_.boolean = value; }

  // Every signed integer width becomes Signed, every unsigned one Unsigned.
  // Characters are left out on purpose: pass std::string(1, c) or an integer.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> && !std::same_as<T, char32_t>) NamedValue(T value) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      scalar_.signedValue = value;
    } else {
      kind_ = Kind::Unsigned;
      scalar_.unsignedValue = value;
    }
  }

  template <std::floating_point T>
  NamedValue(T value) : kind_(Kind::Double) {
    scalar_.doubleValue = static_cast<double>(value);
  }

  // A null pointer is taken as the empty text.
  NamedValue(const char* text) : text_(text != nullptr ? text : "") {}
  NamedValue(std::string text) : text_(std::move(text)) {}
  NamedValue(std::string_view text) : text_(text) {}

  Kind kind() const { return kind_; }

  // Each accessor converts from whatever the kind is (text reads as 0/false),
  // so callers never meet undefined reads.
  bool AsBool() const;
  std::int64_t AsSigned() const;
  std::uint64_t AsUnsigned() const;
  double AsDouble() const;
  // The text of a Text value; empty for the other kinds.
  const std::string& AsText() const { return text_; }

  // false, 0, 0.0 (either sign) or "": the values that an alternative text replaces.
  bool IsEmpty() const;

  friend bool operator==(const NamedValue& a, const NamedValue& b);

 private:
  Kind kind_ = Kind::Text;
  union Scalar {
    bool boolean;
    std::int64_t signedValue;
    std::uint64_t unsignedValue;
    double doubleValue;
  } scalar_{.unsignedValue = 0};
  std::string text_;
};

// Parameter name to the value that was substituted for it.
using ParameterTable = std::unordered_map<std::string, NamedValue>;

}  // namespace Vexa
