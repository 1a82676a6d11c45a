// Plain numbers take a faster road than strtod where the two must agree:
// every decimal text must give the value strtod reads, as the kind the
// whole-number rule picks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "vexa/codecs/yaml_scalar.h"

namespace Vexa {
namespace {

std::string RandomDecimal(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string text = pick(0, 1) != 0 ? "-" : "";
  const int digits = pick(0, 22);
  for (int i = 0; i < digits; ++i) {
    text += static_cast<char>('0' + pick(0, 9));
  }
  if (digits == 0 || pick(0, 1) != 0) {
    text += '.';
    const int fraction = pick(digits == 0 ? 1 : 0, 20);
    for (int i = 0; i < fraction; ++i) {
      text += static_cast<char>('0' + pick(0, 9));
    }
  }
  if (pick(0, 2) == 0) {
    text += pick(0, 1) != 0 ? "e" : "E";
    const int exponent = pick(-340, 340);
    text += (exponent >= 0 && pick(0, 1) != 0 ? "+" : "") + std::to_string(exponent);
  }
  return text;
}

TEST(YamlScalar, DecimalNumbersReadAsStrtodReadsThem) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 50000; ++round) {
    const std::string text = RandomDecimal(random);
    SCOPED_TRACE(text);
    const double expected = std::strtod(text.c_str(), nullptr);
    BindingProperty value;
    YamlDetail::ResolvePlainScalar(value, text.c_str(), text.size());
    if (expected == HUGE_VAL) {
      ASSERT_EQ(value.Kind(), BindingPropertyKind::String);
      continue;
    }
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
        ASSERT_TRUE(!whole || std::fabs(expected) >= 9223372036854775808.0);
        ASSERT_EQ(value.GetFloat(), expected);
        break;
      default:
        FAIL() << "kind " << value.KindName();
    }
  }
}

}  // namespace
}  // namespace Vexa
