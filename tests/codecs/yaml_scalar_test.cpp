// Plain numbers take a faster road than strtod where the two must agree:
// every decimal text must give the value strtod reads, as the kind the
// whole-number rule picks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "vexa/codecs/yaml_decimal.h"
#include "vexa/codecs/yaml_scalar.h"

namespace Vexa {
namespace {

// Builds a random decimal text: an optional minus, 0 to 22 integer digits, a fraction that is
// forced when there are no integer digits, and in about one case of three an exponent in either
// letter case, with a plus sometimes written before non-negative ones.
std::string RandomDecimal(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string text = pick(0, 1) != 0 ? "-" : "";
  const int digits = pick(0, 22);
  for (int i = 0; i < digits; ++i) {
    text += static_cast<char>('0' + pick(0, 9));
  }
  if (digits == 0 || pick(0, 1) != 0) {
    text += '.';
    // With no integer digits the fraction gets at least one digit, so the text is never "" or "-"
    // alone; e.g. no digits and a fraction of 1 gives ".7".
    const int fraction = pick(digits == 0 ? 1 : 0, 20);
    for (int i = 0; i < fraction; ++i) {
      text += static_cast<char>('0' + pick(0, 9));
    }
  }
  if (pick(0, 2) == 0) {
    text += pick(0, 1) != 0 ? "e" : "E";
    // The range reaches past what a double holds at both ends, so both overflow and underflow to
    // zero are drawn.
    const int exponent = pick(-340, 340);
    text += (exponent >= 0 && pick(0, 1) != 0 ? "+" : "") + std::to_string(exponent);
  }
  return text;
}

TEST(YamlScalar, DecimalNumbersReadAsStrtodReadsThem) {
  // The fixed seed makes every run draw the same texts, so a failure repeats.
  std::mt19937 random(20240611);
  for (int round = 0; round < 50000; ++round) {
    const std::string text = RandomDecimal(random);
    SCOPED_TRACE(text);
    const double expected = std::strtod(text.c_str(), nullptr);
    BindingProperty value;
    YamlDetail::ResolvePlainScalar(value, text.c_str(), text.size());
    // Overflow to plus infinity must leave the text a string, as "1e400" does in the reader tests.
    if (expected == HUGE_VAL) {
      ASSERT_EQ(value.Kind(), BindingPropertyKind::String);
      continue;
    }
    // Whole non-negative values must come out Unsigned and whole negative ones Signed; -0.0 is
    // whole and not below 0.0, so it must be Unsigned 0.
    const bool whole = expected == std::trunc(expected);
    switch (value.Kind()) {
      case BindingPropertyKind::Unsigned:
        ASSERT_TRUE(whole && expected >= 0.0);
        ASSERT_EQ(static_cast<double>(value.GetUnsigned()), expected);
        break;
      case BindingPropertyKind::Signed:
        ASSERT_TRUE(whole && expected < 0.0);
        ASSERT_EQ(static_cast<double>(value.GetSigned()), expected);
        break;
      case BindingPropertyKind::Float:
        // Float is accepted for fractions, and for whole values at or past this magnitude, which
        // includes minus infinity.
        ASSERT_TRUE(!whole || std::fabs(expected) >= 9223372036854775808.0);
        ASSERT_EQ(value.GetFloat(), expected);
        break;
      default:
        FAIL() << "kind " << value.KindName();
    }
  }
}

// The rewriting into JSON's grammar, and the texts left to strtod.
TEST(YamlScalar, PlainDecimalsReadWithoutStrtod) {
  struct Case {
    const char* text;
    bool read;
    double number;
  };
  const Case cases[] = {
      {"-007.50e1", true, -75.0},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"5.", true, 5.0},
      {"5.e3", true, 5000.0},
      {"000", true, 0.0},
      {"00e-150", true, 0.0},
      {"0.000e+99", true, 0.0},
      {"1E+0002", true, 100.0},
      {"0.1", true, 0.1},
      {"1234567890123456789", true, 1234567890123456789.0},
      {"1e300", true, 1e300},
      {"1e-300", true, 1e-300},
      {"12345678901234567890", false, 0.0},  // 20 significant digits
      {"1e301", false, 0.0},
      {"1e-301", false, 0.0},
      {"-3477853680820016712e307", false, 0.0},
      {"1e00005", false, 0.0},  // five exponent digits
      {"1e400", false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double number = -1.0;
    ASSERT_EQ(YamlDetail::ReadPlainDecimal(c.text, std::strlen(c.text), number), c.read);
    if (c.read) {
      EXPECT_EQ(number, c.number);
    }
  }
  double number = 0.0;
  // The sign bit is checked apart because -0.0 compares equal to 0.0.
  EXPECT_TRUE(YamlDetail::ReadPlainDecimal("-0.0", 4, number));
  EXPECT_TRUE(std::signbit(number));
  const std::string longest(YamlDetail::kPlainDecimalLimit, '1');
  EXPECT_FALSE(YamlDetail::ReadPlainDecimal(longest.c_str(), longest.size(), number));  // too many digits anyway
  // One significant digit behind kPlainDecimalLimit zeros is refused too, so the limit does not
  // count significant digits alone.
  const std::string padded = "0." + std::string(YamlDetail::kPlainDecimalLimit, '0') + "5";
  EXPECT_FALSE(YamlDetail::ReadPlainDecimal(padded.c_str(), padded.size(), number));
}

}  // namespace
}  // namespace Vexa
