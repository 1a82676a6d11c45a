// The boundaries of every integer width: min - 1, min, max and max + 1 given
// as Signed, Unsigned, Float and text, each either accepted or refused with
// the out-of-range message in the words of its source.

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/conversion.h"
#include "tests/binding/conversion_fixture.h"

namespace Vexa::ConversionTest {
namespace {

// The primary template is only declared, so only the eight widths specialized below can be used.
// Each kName is the type name that the out-of-range message shows.
template <class T>
struct WidthName;
template <>
struct WidthName<std::int8_t> {
  static constexpr const char* kName = "int8";
};
template <>
struct WidthName<std::int16_t> {
  static constexpr const char* kName = "int16";
};
template <>
struct WidthName<std::int32_t> {
  static constexpr const char* kName = "int32";
};
template <>
struct WidthName<std::int64_t> {
  static constexpr const char* kName = "int64";
};
template <>
struct WidthName<std::uint8_t> {
  static constexpr const char* kName = "uint8";
};
template <>
struct WidthName<std::uint16_t> {
  static constexpr const char* kName = "uint16";
};
template <>
struct WidthName<std::uint32_t> {
  static constexpr const char* kName = "uint32";
};
template <>
struct WidthName<std::uint64_t> {
  static constexpr const char* kName = "uint64";
};

// Formats with %g, giving six significant digits, as the messages show refused Float values. For
// example, -129.0 shows as "-129", and 2^63 as "9.22337e+18".
std::string G(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Typed fixture shared by the signed and unsigned suites. Each instantiation gets its own registry
// filled by RegisterTestTypes.
template <class T>
class IntegerWidth : public ::testing::Test {
 protected:
  IntegerWidth() { RegisterTestTypes(registry_); }

  struct Case {
    std::string label;
    BindingProperty source;
    bool accepted;
    T expected;         // when accepted
    std::string shown;  // how the message shows the refused value
  };

  // native starts at 1 so that both outcomes are visible: an accepted value must replace it, and a
  // refused one must leave it at 0, not 1.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      T native = 1;
      const BindingResult result = FromValue(native, c.source, "x", registry_);
      if (c.accepted) {
        EXPECT_EQ(result.ErrorMessage(), "");
        EXPECT_EQ(native, c.expected);
      } else {
        // The message names the refused value as given in its source, the target field 'x' and the
        // width's kName.
        EXPECT_EQ(result.ErrorMessage(),
                  "Value " + c.shown + " for 'x' of type " + WidthName<T>::kName + " is out of range");
        EXPECT_EQ(native, T{0});
      }
    }
  }

  TypeRegistry registry_;
};

using SignedWidths = ::testing::Types<std::int8_t, std::int16_t, std::int32_t, std::int64_t>;
template <class T>
using SignedWidth = IntegerWidth<T>;
TYPED_TEST_SUITE(SignedWidth, SignedWidths);

TYPED_TEST(SignedWidth, Boundaries) {
  using T = TypeParam;
  using Case = typename IntegerWidth<T>::Case;
  // Widening min and max to int64 lets min - 1 and max + 1 be formed without wrapping for the
  // narrow widths. For int8 they are -129 and 128.
  constexpr std::int64_t min = std::numeric_limits<T>::min();
  constexpr std::int64_t max = std::numeric_limits<T>::max();
  const bool wide = sizeof(T) == 8;
  // min - 1 and max + 1 as text; beyond 64 bits for int64.
  const std::string below = wide ? "-9223372036854775809" : std::to_string(min - 1);
  // For int64, max + 1 fits no 64-bit signed value, so it is spelled out. For int32 it is
  // std::to_string(2147483648).
  const std::string above = wide ? "9223372036854775808" : std::to_string(max + 1);
  std::vector<Case> cases = {
      {"Signed min", Signed(min), true, static_cast<T>(min), ""},
      {"Signed max", Signed(max), true, static_cast<T>(max), ""},
      {"Unsigned max", Unsigned(static_cast<std::uint64_t>(max)), true, static_cast<T>(max), ""},
      {"Unsigned max + 1", Unsigned(static_cast<std::uint64_t>(max) + 1), false, 0, above},
      {"Unsigned 2^64 - 1", Unsigned(std::numeric_limits<std::uint64_t>::max()), false, 0, "18446744073709551615"},
      {"text min", Text(std::to_string(min)), true, static_cast<T>(min), ""},
      {"text max", Text(std::to_string(max)), true, static_cast<T>(max), ""},
      {"text min - 1", Text(below), false, 0, below},
      {"text max + 1", Text(above), false, 0, above},
      {"Float min", Float(static_cast<double>(min)), true, static_cast<T>(min), ""},
      {"Enum -1", Enum(-1), true, static_cast<T>(-1), ""},
  };
  // For widths below 8 bytes, min - 1 and max + 1 still fit the int64 that Signed carries, and
  // every bound is exactly representable as a double.
  if (!wide) {
    cases.push_back({"Signed min - 1", Signed(min - 1), false, 0, below});
    cases.push_back({"Signed max + 1", Signed(max + 1), false, 0, above});
    cases.push_back({"Float max", Float(static_cast<double>(max)), true, static_cast<T>(max), ""});
    cases.push_back({"Float min - 1", Float(static_cast<double>(min) - 1), false, 0, G(static_cast<double>(min) - 1)});
    cases.push_back({"Float max + 1", Float(static_cast<double>(max) + 1), false, 0, G(static_cast<double>(max) + 1)});
  } else {
    // INT64_MAX is 2^63 once it is a double, which int64 cannot hold.
    cases.push_back({"Float 2^63", Float(9223372036854775808.0), false, 0, "9.22337e+18"});
    // -9223372036854777856.0 is the next double below -2^63, since doubles at that size are 2048
    // apart, so it is the nearest Float that is truly out of range.
    cases.push_back({"Float below -2^63", Float(-9223372036854777856.0), false, 0, "-9.22337e+18"});
  }
  // Enum carries an int32, so max + 1 and min - 1 fit it only for the 1- and 2-byte widths.
  if (sizeof(T) < 4) {
    cases.push_back({"Enum max + 1", Enum(static_cast<std::int32_t>(max + 1)), false, 0, above});
    cases.push_back({"Enum min - 1", Enum(static_cast<std::int32_t>(min - 1)), false, 0, below});
  }
  this->Run(cases);
}

using UnsignedWidths = ::testing::Types<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t>;
template <class T>
using UnsignedWidth = IntegerWidth<T>;
TYPED_TEST_SUITE(UnsignedWidth, UnsignedWidths);

TYPED_TEST(UnsignedWidth, Boundaries) {
  using T = TypeParam;
  using Case = typename IntegerWidth<T>::Case;
  constexpr std::uint64_t max = std::numeric_limits<T>::max();
  const bool wide = sizeof(T) == 8;
  // For uint64, max + 1 is 2^64, beyond any 64-bit value, so it is spelled out. For uint8,
  // std::to_string(max + 1) gives "256".
  const std::string above = wide ? "18446744073709551616" : std::to_string(max + 1);
  std::vector<Case> cases = {
      {"Signed 0", Signed(0), true, 0, ""},
      {"Signed -1", Signed(-1), false, 0, "-1"},
      {"Signed min", Signed(std::numeric_limits<std::int64_t>::min()), false, 0, "-9223372036854775808"},
      {"Unsigned max", Unsigned(max), true, static_cast<T>(max), ""},
      {"text 0", Text("0"), true, 0, ""},
      {"text -1", Text("-1"), false, 0, "-1"},
      {"text max", Text(std::to_string(max)), true, static_cast<T>(max), ""},
      {"text max + 1", Text(above), false, 0, above},
      {"Float 0", Float(0.0), true, 0, ""},
      {"Float -1", Float(-1.0), false, 0, "-1"},
      {"Enum -1", Enum(-1), false, 0, "-1"},
  };
  if (!wide) {
    // For narrow widths, max and max + 1 fit in a Signed int64, so both sides of the bound can be
    // tested as Signed.
    cases.push_back({"Signed max", Signed(static_cast<std::int64_t>(max)), true, static_cast<T>(max), ""});
    cases.push_back({"Signed max + 1", Signed(static_cast<std::int64_t>(max) + 1), false, 0, above});
    cases.push_back({"Unsigned max + 1", Unsigned(max + 1), false, 0, above});
    cases.push_back({"Float max", Float(static_cast<double>(max)), true, static_cast<T>(max), ""});
    cases.push_back({"Float max + 1", Float(static_cast<double>(max) + 1), false, 0, G(static_cast<double>(max) + 1)});
  } else {
    // int64's maximum fits uint64 and is accepted.
    cases.push_back({"Signed int64 max", Signed(std::numeric_limits<std::int64_t>::max()), true,
                     static_cast<T>(std::numeric_limits<std::int64_t>::max()), ""});
    cases.push_back({"Float 2^64", Float(18446744073709551616.0), false, 0, "1.84467e+19"});
    // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64. It fits uint64 and is
    // accepted exactly.
    cases.push_back(
        {"Float below 2^64", Float(18446744073709549568.0), true, static_cast<T>(18446744073709549568u), ""});
  }
  if (sizeof(T) < 4) {
    // Only uint8 and uint16 have a max + 1 that fits the int32 Enum carries. For uint8 it is 256.
    cases.push_back({"Enum max + 1", Enum(static_cast<std::int32_t>(max + 1)), false, 0, above});
  }
  this->Run(cases);
}

}  // namespace
}  // namespace Vexa::ConversionTest
