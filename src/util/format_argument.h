// The type-erased view of one FormatMessage argument. FormatMessage builds one
// of these per argument and hands the list to a single formatting routine, so
// adding an argument combination costs no new formatting code.
//
// How C++ types map onto the renderers:
//   int32_t (and int8_t, int16_t, signed char, bool as 0/1,
//            long where it is 32-bit)              -> signed 32-bit   ("dciouxX", %1 = %d)
//   uint32_t (and uint8_t, uint16_t, unsigned char,
//            char16_t, char32_t, unsigned long
//            and size_t where they are 32-bit)     -> unsigned 32-bit ("ucdioxX", %1 = %u)
//   int64_t, long long (and long where 64-bit)     -> signed 64-bit   ("dciouxX", %1 = %lld)
//   uint64_t (and size_t, unsigned long where 64-bit) -> unsigned 64-bit ("ucdioxX", %1 = %llu)
//   char                                           -> character       ("cdiouxX", %1 = %c)
//   float, double, long double (narrowed)          -> double          ("gaefGAEF", %1 = %g)
//   const char*, char arrays, std::string,
//   std::string_view (copied)                      -> text            ("s", %1 = %s)
//   enumerations                                   -> their underlying integer type
//   NamedValue                                     -> by kind: boolean as signed 32-bit 0/1,
//                                                     integers as 64-bit, double, text
//   any other type T with a free function `std::string ToText(const T&)` found
//   by argument-dependent lookup                   -> text of ToText(value)
// A null `const char*` prints as "(null)". Only the four integer rows (so also
// bool and the narrower integers) may supply a "*" width or precision; a
// character, double or text there ends the output.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "vexa/util/named_value.h"

namespace Vexa {

class FormatArgument {
 public:
  // One renderer per row of the mapping above.
  enum class Type : std::uint8_t { Int32, UInt32, Int64, UInt64, Char, Double, Text };

  FormatArgument(std::int32_t value) : type_(Type::Int32) { value_.int32 = value; }
  FormatArgument(std::uint32_t value) : type_(Type::UInt32) { value_.uint32 = value; }
  FormatArgument(std::int64_t value) : type_(Type::Int64) { value_.int64 = value; }
  FormatArgument(std::uint64_t value) : type_(Type::UInt64) { value_.uint64 = value; }
  FormatArgument(char value) : type_(Type::Char) { value_.character = value; }
  FormatArgument(double value) : type_(Type::Double) { value_.real = value; }
  // Borrows the text: it must outlive the FormatMessage call.
  FormatArgument(const char* text) : type_(Type::Text) { value_.text = text; }
  FormatArgument(const std::string& text) : FormatArgument(text.c_str()) {}
  // Borrows a Text value's characters.
  explicit FormatArgument(const NamedValue& value);

  Type type() const { return type_; }
  std::int32_t int32() const { return value_.int32; }
  std::uint32_t uint32() const { return value_.uint32; }
  std::int64_t int64() const { return value_.int64; }
  std::uint64_t uint64() const { return value_.uint64; }
  char character() const { return value_.character; }
  double real() const { return value_.real; }
  const char* text() const { return value_.text; }

 private:
  Type type_;
  union {
    std::int32_t int32;
    std::uint32_t uint32;
    std::int64_t int64;
    std::uint64_t uint64;
    char character;
    double real;
    const char* text;
  } value_;
};

namespace FormatDetail {

template <typename T>
concept HasTextForm = requires(const T& value) {
  { ToText(value) } -> std::convertible_to<std::string>;
};

template <typename T>
concept IsTextLike = std::is_convertible_v<const T&, const char*> || std::same_as<T, std::string>;

// Turns one argument into something FormatArgument is built from. Views that
// need storage (records, string views) come back as a std::string temporary,
// which lives until the end of the FormatMessage call expression.
template <typename T>
auto Adapt(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return static_cast<std::int32_t>(value ? 1 : 0);
  } else if constexpr (std::same_as<T, char>) {
    return static_cast<char>(value);  // a copy: enums may hand in a temporary
  } else if constexpr (std::is_enum_v<T>) {
    return Adapt(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::integral<T>) {
    static_assert(sizeof(T) <= 8, "integers wider than 64 bits have no renderer");
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) <= 4) {
        return static_cast<std::int32_t>(value);
      } else {
        return static_cast<std::int64_t>(value);
      }
    } else {
      if constexpr (sizeof(T) <= 4) {
        return static_cast<std::uint32_t>(value);
      } else {
        return static_cast<std::uint64_t>(value);
      }
    }
  } else if constexpr (std::floating_point<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::same_as<T, NamedValue>) {
    return FormatArgument(value);
  } else if constexpr (std::same_as<T, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    return static_cast<const char*>(value);
  } else if constexpr (std::same_as<T, std::string_view>) {
    return std::string(value);
  } else {
    static_assert(HasTextForm<T>,
                  "FormatMessage: no renderer for this argument type "
                  "(declare std::string ToText(const T&) beside the type)");
    return std::string(ToText(value));
  }
}

template <typename T>
concept Formattable = std::is_arithmetic_v<T> || std::is_enum_v<T> || IsTextLike<T> ||
    std::same_as<T, std::string_view> || std::same_as<T, NamedValue> || HasTextForm<T>;

}  // namespace FormatDetail
}  // namespace Vexa
