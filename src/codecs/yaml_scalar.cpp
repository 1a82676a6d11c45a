#include "vexa/codecs/yaml_scalar.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "vexa/binding/conversion/scalar_parse.h"
#include "vexa/codecs/yaml_decimal.h"
#include "vexa/codecs/yaml_messages.h"
#include "vexa/util/format.h"

namespace Vexa::YamlDetail {

namespace {

// The bytes of a text of at most 5 bytes with its length above them, so that
// each word is one number and a text is one of the words exactly when its
// number is.
constexpr std::uint64_t WordKey(const char* text, std::size_t length) noexcept {
  std::uint64_t key = std::uint64_t{length} << 40;
  for (std::size_t i = 0; i < length; ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return key;
}

template <std::size_t N>
constexpr std::uint64_t WordKey(const char (&word)[N]) noexcept {
  static_assert(N <= 6, "words are at most 5 bytes long");
  return WordKey(word, N - 1);
}

enum class Word : std::uint8_t { None, Null, True, False };

// One switch instead of a comparison per word: plain scalars are resolved
// by the thousand, and most short ones are no word at all.
Word WordOf(const char* text, std::size_t length) noexcept {
  if (length > 5) {
    return Word::None;
  }
  switch (WordKey(text, length)) {
    case WordKey(""):
    case WordKey("~"):
    case WordKey("null"):
    case WordKey("Null"):
    case WordKey("NULL"):
      return Word::Null;
    case WordKey("true"):
    case WordKey("True"):
    case WordKey("TRUE"):
    case WordKey("y"):
    case WordKey("Y"):
    case WordKey("yes"):
    case WordKey("Yes"):
    case WordKey("YES"):
    case WordKey("on"):
    case WordKey("On"):
    case WordKey("ON"):
      return Word::True;
    case WordKey("false"):
    case WordKey("False"):
    case WordKey("FALSE"):
    case WordKey("n"):
    case WordKey("N"):
    case WordKey("no"):
    case WordKey("No"):
    case WordKey("NO"):
    case WordKey("off"):
    case WordKey("Off"):
    case WordKey("OFF"):
      return Word::False;
    default:
      return Word::None;
  }
}

// The word of a NUL-terminated text: its bytes up to the first NUL.
Word WordOf(const char* text) noexcept {
  std::size_t length = 0;
  while (length < 6 && text[length] != '\0') {
    ++length;
  }
  return WordOf(text, length);
}

// strtod reads only texts starting with one of these (after white space):
// digits, a sign, a point, "inf"/"infinity" or "nan". Checking first spares
// the call on the words and names that make up most plain scalars.
bool MayBeNumber(unsigned char first) noexcept {
  return (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' || first == 'i' ||
         first == 'I' || first == 'n' || first == 'N' || first == ' ' || (first >= '\t' && first <= '\r');
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The length of a run of digits starting at `at`.
std::size_t Digits(const char* at, const char* end) noexcept {
  const char* p = at;
  while (p != end && IsDigit(*p)) {
    ++p;
  }
  return static_cast<std::size_t>(p - at);
}

// Whether the whole text is a plain decimal number: an optional minus, digits
// with an optional fraction (at least one digit), an optional exponent. For
// these ReadPlainDecimal and a correctly rounding strtod give the same double,
// and ReadPlainDecimal is faster and knows no locale.
bool IsPlainDecimal(const char* text, std::size_t length) noexcept {
  const char* p = text;
  const char* const end = text + length;
  if (p != end && *p == '-') {
    ++p;
  }
  std::size_t digits = Digits(p, end);
  p += digits;
  if (p != end && *p == '.') {
    ++p;
    const std::size_t fraction = Digits(p, end);
    p += fraction;
    digits += fraction;
  }
  if (digits == 0) {
    return false;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '-' || *p == '+')) {
      ++p;
    }
    const std::size_t exponent = Digits(p, end);
    if (exponent == 0) {
      return false;
    }
    p += exponent;
  }
  return p == end;
}

// 2^63 and 2^64 are exact doubles; a whole number at or beyond them does not
// fit its 64-bit integer.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

void SetNumber(BindingProperty& target, double number) {
  if (number != std::trunc(number)) {  // NaN too
    target.SetFloat(number);
  } else if (number >= 0.0) {
    // Whole numbers beyond the 64-bit ranges (and minus infinity) have no
    // integer form; they keep the double that was read.
    if (number < kTwoTo64) {
      target.SetUnsigned(static_cast<std::uint64_t>(number));
    } else {
      target.SetFloat(number);
    }
  } else if (number >= -kTwoTo63) {
    target.SetSigned(static_cast<std::int64_t>(number));
  } else {
    target.SetFloat(number);
  }
}

// Up to 15 digits, optionally negative: exact as a double, so reading them
// as an integer gives what reading them through strtod would.
bool ResolveShortInteger(BindingProperty& target, const char* text, std::size_t length) {
  const bool negative = text[0] == '-';
  const std::size_t digits = length - (negative ? 1 : 0);
  if (digits == 0 || digits > 15) {
    return false;
  }
  std::uint64_t magnitude = 0;
  for (std::size_t i = length - digits; i < length; ++i) {
    if (!IsDigit(text[i])) {
      return false;
    }
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (negative && magnitude != 0) {
    target.SetSigned(-static_cast<std::int64_t>(magnitude));
  } else {
    target.SetUnsigned(magnitude);  // "-0" too: minus zero is at least 0
  }
  return true;
}

bool ResolveNumber(BindingProperty& target, const char* text, std::size_t length) {
  if (length == 0 || !MayBeNumber(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  if (ResolveShortInteger(target, text, length)) {
    return true;
  }
  double number = 0.0;
  if (IsPlainDecimal(text, length) && ReadPlainDecimal(text, length, number)) {
    SetNumber(target, number);
    return true;
  }
  // Beyond a double (strtod's answer: infinity, a denormal or 0), and the
  // forms strtod alone reads: a plus sign, hexadecimal, infinity and NaN.
  char* end = nullptr;
  const int savedErrno = errno;
  number = std::strtod(text, &end);
  errno = savedErrno;
  if (end != text + length || number == std::numeric_limits<double>::infinity()) {
    return false;
  }
  SetNumber(target, number);
  return true;
}

const std::string& FieldName() {
  static const std::string name("yaml");
  return name;
}

}  // namespace

bool IsNullWord(const char* text) noexcept { return WordOf(text) == Word::Null; }

bool IsTrueWord(const char* text) noexcept { return WordOf(text) == Word::True; }

bool IsFalseWord(const char* text) noexcept { return WordOf(text) == Word::False; }

void ResolvePlainScalar(BindingProperty& target, const char* text, std::size_t length) {
  // Plain, literal and folded scalars hold no NUL, so their length ends
  // the comparison.
  const Word word = WordOf(text, length);
  if (word == Word::Null) {
    target.Clear();
    return;
  }
  if (word == Word::None && ResolveNumber(target, text, length)) {
    return;
  }
  if (word == Word::True) {
    target.SetBool(true);
  } else if (word == Word::False) {
    target.SetBool(false);
  } else {
    target.SetString(std::string_view(text, length));
  }
}

bool ResolveScalar(BindingResult& result, BindingProperty& target, const char* text, std::size_t length,
                   const char* tag, bool quoted) {
  if (tag == nullptr) {
    if (quoted) {
      target.SetString(std::string_view(text, length));
    } else {
      ResolvePlainScalar(target, text, length);
    }
    return true;
  }
  if (std::strcmp(tag, kStrTag) == 0) {
    target.SetString(std::string_view(text, length));
    return true;
  }
  if (std::strcmp(tag, kIntTag) == 0) {
    const std::string number(text, length);
    if (text[0] == '-') {
      std::int64_t value = 0;
      if (!TextToSigned(result, number, FieldName(), "int64_t", std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max(), value)) {
        return false;
      }
      target.SetSigned(value);
    } else {
      std::uint64_t value = 0;
      if (!TextToUnsigned(result, number, FieldName(), "uint64_t", std::numeric_limits<std::uint64_t>::max(), value)) {
        return false;
      }
      target.SetUnsigned(value);
    }
    return true;
  }
  if (std::strcmp(tag, kFloatTag) == 0) {
    double value = 0.0;
    if (!TextToDouble(result, std::string(text, length), FieldName(), "double", -DBL_MAX, DBL_MAX, value)) {
      return false;
    }
    target.SetFloat(value);
    return true;
  }
  if (std::strcmp(tag, kBoolTag) == 0) {
    // A text that is neither word leaves the target as it was.
    if (IsTrueWord(text)) {
      target.SetBool(true);
    } else if (IsFalseWord(text)) {
      target.SetBool(false);
    }
    return true;
  }
  result.SetFailure(FormatMessage(kUnsupportedTag, tag));
  return false;
}

}  // namespace Vexa::YamlDetail
