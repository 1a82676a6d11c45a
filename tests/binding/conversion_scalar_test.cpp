// The text and range rules shared by member conversion and the YAML reader.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vexa/binding/conversion/scalar_parse.h"
#include "vexa/binding/value/binding_result.h"

namespace Vexa {
namespace {

// The int32 bounds are kept as int64 because ParseSignedText and CheckSignedRange take int64
// limits.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUInt64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Maps statuses to names so that EXPECT_STREQ failures print readable text; "?" covers values
// outside the three enumerators.
const char* StatusName(ScalarStatus status) {
  switch (status) {
    case ScalarStatus::Ok:
      return "Ok";
    case ScalarStatus::IncorrectFormat:
      return "IncorrectFormat";
    case ScalarStatus::OutOfRange:
      return "OutOfRange";
  }
  return "?";
}

// The parser gets min and max, so one parser serves every integer width; value is what the output
// must hold afterwards.
struct SignedTextCase {
  std::string text;
  std::int64_t min;
  std::int64_t max;
  ScalarStatus status;
  std::int64_t value;
};

// Bounds are inclusive. Leading blanks and a sign are allowed but trailing blanks are not; blanks
// alone are a format error although empty text is 0; "09" fails as octal; an embedded NUL fails,
// so the whole string length is read.
TEST(ScalarParse, SignedText) {
  const SignedTextCase cases[] = {
      {"16", kInt32Min, kInt32Max, ScalarStatus::Ok, 16},
      {"0x10", kInt32Min, kInt32Max, ScalarStatus::Ok, 16},
      {"0X1f", kInt32Min, kInt32Max, ScalarStatus::Ok, 31},
      {"010", kInt32Min, kInt32Max, ScalarStatus::Ok, 8},
      {"", kInt32Min, kInt32Max, ScalarStatus::Ok, 0},
      {"  \t-42", kInt32Min, kInt32Max, ScalarStatus::Ok, -42},
      {"+7", kInt32Min, kInt32Max, ScalarStatus::Ok, 7},
      {"12abc", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"12 ", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"abc", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"   ", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"-", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"0x", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"09", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"1.5", kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {std::string("12\0"
                   "3",
                   4),
       kInt32Min, kInt32Max, ScalarStatus::IncorrectFormat, 0},
      {"2147483647", kInt32Min, kInt32Max, ScalarStatus::Ok, kInt32Max},
      {"2147483648", kInt32Min, kInt32Max, ScalarStatus::OutOfRange, 0},
      {"-2147483648", kInt32Min, kInt32Max, ScalarStatus::Ok, kInt32Min},
      {"-2147483649", kInt32Min, kInt32Max, ScalarStatus::OutOfRange, 0},
      {"9223372036854775807", kInt64Min, kInt64Max, ScalarStatus::Ok, kInt64Max},
      {"9223372036854775808", kInt64Min, kInt64Max, ScalarStatus::OutOfRange, 0},
      {"-9223372036854775808", kInt64Min, kInt64Max, ScalarStatus::Ok, kInt64Min},
      {"-9223372036854775809", kInt64Min, kInt64Max, ScalarStatus::OutOfRange, 0},
      {"0x7fffffffffffffff", kInt64Min, kInt64Max, ScalarStatus::Ok, kInt64Max},
      {"99999999999999999999999", kInt64Min, kInt64Max, ScalarStatus::OutOfRange, 0},
      // Format is judged before range.
      {"99999999999999999999999x", kInt64Min, kInt64Max, ScalarStatus::IncorrectFormat, 0},
  };
  for (const SignedTextCase& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    // 99 is not a value any case expects, so every expected 0 shows the parser wrote 0 on failure.
    std::int64_t value = 99;
    EXPECT_STREQ(StatusName(ParseSignedText(c.text, c.min, c.max, value)), StatusName(c.status));
    EXPECT_EQ(value, c.value);
  }
}

// Only a maximum is given; the minimum is 0.
struct UnsignedTextCase {
  std::string text;
  std::uint64_t max;
  ScalarStatus status;
  std::uint64_t value;
};

// A narrower max such as 0xffffffff is honoured. "-x" is a format error, not out of range, because
// format is judged first.
TEST(ScalarParse, UnsignedText) {
  const UnsignedTextCase cases[] = {
      {"0", kUInt64Max, ScalarStatus::Ok, 0},
      {"", kUInt64Max, ScalarStatus::Ok, 0},
      {"0x10", kUInt64Max, ScalarStatus::Ok, 16},
      {"017", kUInt64Max, ScalarStatus::Ok, 15},
      {" +5", kUInt64Max, ScalarStatus::Ok, 5},
      {"18446744073709551615", kUInt64Max, ScalarStatus::Ok, kUInt64Max},
      {"0xffffffffffffffff", kUInt64Max, ScalarStatus::Ok, kUInt64Max},
      {"18446744073709551616", kUInt64Max, ScalarStatus::OutOfRange, 0},
      {"4294967295", 0xffffffffu, ScalarStatus::Ok, 0xffffffffu},
      {"4294967296", 0xffffffffu, ScalarStatus::OutOfRange, 0},
      // strtoull would wrap these to large numbers.
      {"-1", kUInt64Max, ScalarStatus::OutOfRange, 0},
      {"  -1", kUInt64Max, ScalarStatus::OutOfRange, 0},
      {"-0", kUInt64Max, ScalarStatus::OutOfRange, 0},
      {"-x", kUInt64Max, ScalarStatus::IncorrectFormat, 0},
      {"5 apples", kUInt64Max, ScalarStatus::IncorrectFormat, 0},
  };
  for (const UnsignedTextCase& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    std::uint64_t value = 99;
    EXPECT_STREQ(StatusName(ParseUnsignedText(c.text, c.max, value)), StatusName(c.status));
    EXPECT_EQ(value, c.value);
  }
}

struct DoubleTextCase {
  std::string text;
  double min;
  double max;
  ScalarStatus status;
  double value;
};

// Overflow and "inf" text are out of range; 1e-400 underflows to 0.0 and passes; with FLT_MAX
// bounds, 3.5e38 fails and 3.4e38 passes, keeping its double value.
TEST(ScalarParse, DoubleText) {
  const DoubleTextCase cases[] = {
      {"1.5", -DBL_MAX, DBL_MAX, ScalarStatus::Ok, 1.5},
      {"  -2e3", -DBL_MAX, DBL_MAX, ScalarStatus::Ok, -2000.0},
      {"", -DBL_MAX, DBL_MAX, ScalarStatus::Ok, 0.0},
      {"0x10", -DBL_MAX, DBL_MAX, ScalarStatus::Ok, 16.0},
      {"1.5x", -DBL_MAX, DBL_MAX, ScalarStatus::IncorrectFormat, 0.0},
      {"1e999", -DBL_MAX, DBL_MAX, ScalarStatus::OutOfRange, 0.0},
      {"-1e999", -DBL_MAX, DBL_MAX, ScalarStatus::OutOfRange, 0.0},
      {"inf", -DBL_MAX, DBL_MAX, ScalarStatus::OutOfRange, 0.0},
      // An underflow still reads as a (tiny) number.
      {"1e-400", -DBL_MAX, DBL_MAX, ScalarStatus::Ok, 0.0},
      {"3.5e38", -FLT_MAX, FLT_MAX, ScalarStatus::OutOfRange, 0.0},
      {"3.4e38", -FLT_MAX, FLT_MAX, ScalarStatus::Ok, 3.4e38},
  };
  for (const DoubleTextCase& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    double value = 99.0;
    EXPECT_STREQ(StatusName(ParseDoubleText(c.text, c.min, c.max, value)), StatusName(c.status));
    EXPECT_EQ(value, c.value);
  }
}

// The integer checks reject NaN, but the double range check does not.
TEST(ScalarParse, DoubleTextNaNPassesTheRangeCheck) {
  double value = 0.0;
  EXPECT_EQ(ParseDoubleText("nan", -FLT_MAX, FLT_MAX, value), ScalarStatus::Ok);
  EXPECT_TRUE(std::isnan(value));
}

TEST(ScalarParse, LeavesErrnoAlone) {
  // EDOM is set before an overflowing parse, so any errno change made inside ParseSignedText would
  // show.
  errno = EDOM;
  std::int64_t value = 0;
  EXPECT_EQ(ParseSignedText("99999999999999999999", kInt64Min, kInt64Max, value), ScalarStatus::OutOfRange);
  EXPECT_EQ(errno, EDOM);
}

TEST(ScalarParse, DoubleToIntegerRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Compared as doubles before truncation.
  EXPECT_EQ(CheckSignedRange(2147483647.0, kInt32Min, kInt32Max), ScalarStatus::Ok);
  // The .5 pushes it past the bound, though truncating would give exactly INT32_MAX.
  EXPECT_EQ(CheckSignedRange(2147483647.5, kInt32Min, kInt32Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckSignedRange(-2147483648.0, kInt32Min, kInt32Max), ScalarStatus::Ok);
  EXPECT_EQ(CheckSignedRange(-2147483648.5, kInt32Min, kInt32Max), ScalarStatus::OutOfRange);
  // INT64_MAX rounds up to 2^63 as a double, which no int64 holds.
  EXPECT_EQ(CheckSignedRange(9223372036854775808.0, kInt64Min, kInt64Max), ScalarStatus::OutOfRange);
  // -2^63 is exact as a double and equals INT64_MIN, so it fits.
  EXPECT_EQ(CheckSignedRange(-9223372036854775808.0, kInt64Min, kInt64Max), ScalarStatus::Ok);
  EXPECT_EQ(CheckUnsignedRange(18446744073709551616.0, kUInt64Max), ScalarStatus::OutOfRange);
  // Doubles near 2^64 are 2048 apart, so 2^64 - 2048 is the largest double below 2^64 and fits in
  // uint64.
  EXPECT_EQ(CheckUnsignedRange(18446744073709549568.0, kUInt64Max), ScalarStatus::Ok);
  EXPECT_EQ(CheckUnsignedRange(-0.5, kUInt64Max), ScalarStatus::OutOfRange);
  // Negative zero is accepted, although -0.5 is not.
  EXPECT_EQ(CheckUnsignedRange(-0.0, kUInt64Max), ScalarStatus::Ok);
  // Neither NaN nor an infinity can become an integer.
  EXPECT_EQ(CheckSignedRange(nan, kInt64Min, kInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckUnsignedRange(nan, kUInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckSignedRange(-inf, kInt64Min, kInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckUnsignedRange(inf, kUInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckDoubleRange(nan, -FLT_MAX, FLT_MAX), ScalarStatus::Ok);
}

// Signed and unsigned values are compared without wrapping: uint64 max does not fit int64, and
// int64 -1 does not fit uint64.
TEST(ScalarParse, IntegerToIntegerRange) {
  EXPECT_EQ(CheckSignedRange(std::uint64_t{2147483648u}, kInt32Min, kInt32Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckSignedRange(std::uint64_t{kUInt64Max}, kInt64Min, kInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckSignedRange(std::uint64_t{kInt64Max}, kInt64Min, kInt64Max), ScalarStatus::Ok);
  EXPECT_EQ(CheckUnsignedRange(std::int64_t{-1}, kUInt64Max), ScalarStatus::OutOfRange);
  EXPECT_EQ(CheckUnsignedRange(std::int64_t{kInt64Max}, kUInt64Max), ScalarStatus::Ok);
  EXPECT_EQ(CheckUnsignedRange(std::int64_t{256}, 255u), ScalarStatus::OutOfRange);
}

// Text is echoed verbatim and integers in full, while doubles print with six significant digits,
// so 2147483648.5 appears as 2.14748e+09.
TEST(ScalarParse, Messages) {
  EXPECT_EQ(IncorrectFormatMessage("12abc", "x", "int32"),
            "Value 12abc for 'x' of type int32 is in an incorrect format");
  EXPECT_EQ(OutOfRangeMessage(std::string("-1"), "x", "uint64"), "Value -1 for 'x' of type uint64 is out of range");
  EXPECT_EQ(OutOfRangeMessage(std::int64_t{-9223372036854775807 - 1}, "x", "int32"),
            "Value -9223372036854775808 for 'x' of type int32 is out of range");
  EXPECT_EQ(OutOfRangeMessage(std::uint64_t{kUInt64Max}, "x", "int64"),
            "Value 18446744073709551615 for 'x' of type int64 is out of range");
  EXPECT_EQ(OutOfRangeMessage(std::int32_t{-1}, "x", "uint8"), "Value -1 for 'x' of type uint8 is out of range");
  EXPECT_EQ(OutOfRangeMessage(1e39, "x", "float"), "Value 1e+39 for 'x' of type float is out of range");
  EXPECT_EQ(OutOfRangeMessage(2147483648.5, "x", "int32"), "Value 2.14748e+09 for 'x' of type int32 is out of range");
}

// Each TextTo* call returns false on failure, writes 0 into the output, and records its message in
// the BindingResult passed in.
TEST(ScalarParse, TextConversionsReportIntoAResult) {
  BindingResult result;
  std::uint64_t unsignedValue = 5;
  EXPECT_TRUE(TextToUnsigned(result, "0x10", "yaml", "uint64_t", kUInt64Max, unsignedValue));
  EXPECT_EQ(unsignedValue, 16u);
  EXPECT_FALSE(TextToUnsigned(result, "abc", "yaml", "uint64_t", kUInt64Max, unsignedValue));
  EXPECT_EQ(result.ErrorMessage(), "Value abc for 'yaml' of type uint64_t is in an incorrect format");
  EXPECT_EQ(unsignedValue, 0u);

  // The first failure stays.
  std::int64_t signedValue = 5;
  // "1" is valid text, yet the call returns false because the result already holds a failure, and
  // the first message is kept.
  EXPECT_FALSE(TextToSigned(result, "1", "yaml", "int64_t", kInt64Min, kInt64Max, signedValue));
  EXPECT_EQ(result.ErrorMessage(), "Value abc for 'yaml' of type uint64_t is in an incorrect format");

  // A fresh result for each later check keeps earlier failures from hiding their messages.
  BindingResult range;
  EXPECT_FALSE(TextToSigned(range, "-9223372036854775809", "yaml", "int64_t", kInt64Min, kInt64Max, signedValue));
  EXPECT_EQ(range.ErrorMessage(), "Value -9223372036854775809 for 'yaml' of type int64_t is out of range");

  BindingResult real;
  double doubleValue = 1.0;
  EXPECT_FALSE(TextToDouble(real, "1e400", "yaml", "double", -DBL_MAX, DBL_MAX, doubleValue));
  EXPECT_EQ(real.ErrorMessage(), "Value 1e400 for 'yaml' of type double is out of range");
  // The output goes from 1.0 to 0.0, so an out-of-range double is zeroed like the integer cases.
  EXPECT_EQ(doubleValue, 0.0);
}

}  // namespace
}  // namespace Vexa
