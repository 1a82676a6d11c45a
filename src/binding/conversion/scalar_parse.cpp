#include "vexa/binding/conversion/scalar_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "vexa/binding/conversion/conversion_messages.h"
#include "vexa/binding/value/binding_result.h"
#include "vexa/util/format.h"

namespace Vexa {
namespace {

// strtoll and friends report overflow through errno; keep the caller's errno
// as it was so that a conversion has no visible side effect.
class ErrnoScope {
 public:
  ErrnoScope() : saved_(errno) { errno = 0; }
  ~ErrnoScope() { errno = saved_; }
  ErrnoScope(const ErrnoScope&) = delete;
  ErrnoScope& operator=(const ErrnoScope&) = delete;
  bool Overflowed() const { return errno == ERANGE; }

 private:
  int saved_;
};

// The C parsers stop at a NUL; the whole std::string must be consumed, so an
// embedded NUL counts as a character left over.
bool ConsumedAll(const std::string& text, const char* end) { return end == text.c_str() + text.size(); }

// Same white-space set as the C parsers in the "C" locale.
bool StartsWithMinus(const std::string& text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      continue;
    }
    return c == '-';
  }
  return false;
}

// 2^63 and 2^64 are exactly representable; anything at or above them does not
// fit a 64-bit integer even though it compares equal to INT64_MAX/UINT64_MAX
// once those are rounded to double.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Reports a failed text conversion: the messages name the text itself.
bool Report(BindingResult& result, ScalarStatus status, const std::string& text, const std::string& fieldName,
            const char* typeName) {
  switch (status) {
    case ScalarStatus::Ok:
      return true;
    case ScalarStatus::IncorrectFormat:
      result.SetFailure(IncorrectFormatMessage(text, fieldName.c_str(), typeName));
      return false;
    case ScalarStatus::OutOfRange:
      break;
  }
  result.SetFailure(OutOfRangeMessage(text, fieldName.c_str(), typeName));
  return false;
}

}  // namespace

ScalarStatus ParseSignedText(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  value = 0;
  char* end = nullptr;
  long long parsed = 0;
  bool overflowed = false;
  {
    ErrnoScope scope;
    parsed = std::strtoll(text.c_str(), &end, 0);
    overflowed = scope.Overflowed();
  }
  if (!ConsumedAll(text, end)) {
    return ScalarStatus::IncorrectFormat;
  }
  if (overflowed || parsed < min || parsed > max) {
    return ScalarStatus::OutOfRange;
  }
  value = parsed;
  return ScalarStatus::Ok;
}

ScalarStatus ParseUnsignedText(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  value = 0;
  char* end = nullptr;
  unsigned long long parsed = 0;
  bool overflowed = false;
  {
    ErrnoScope scope;
    parsed = std::strtoull(text.c_str(), &end, 0);
    overflowed = scope.Overflowed();
  }
  if (!ConsumedAll(text, end)) {
    return ScalarStatus::IncorrectFormat;
  }
  // strtoull negates a leading "-" silently ("-1" reads as the maximum).
  if (overflowed || StartsWithMinus(text) || parsed > max) {
    return ScalarStatus::OutOfRange;
  }
  value = parsed;
  return ScalarStatus::Ok;
}

ScalarStatus ParseDoubleText(const std::string& text, double min, double max, double& value) {
  value = 0.0;
  char* end = nullptr;
  double parsed = 0.0;
  bool overflowed = false;
  {
    ErrnoScope scope;
    parsed = std::strtod(text.c_str(), &end);
    // ERANGE is also set on underflow, which yields a usable (tiny or zero)
    // number; only an overflow to infinity is out of range.
    overflowed = scope.Overflowed() && std::isinf(parsed);
  }
  if (!ConsumedAll(text, end)) {
    return ScalarStatus::IncorrectFormat;
  }
  if (overflowed || CheckDoubleRange(parsed, min, max) != ScalarStatus::Ok) {
    return ScalarStatus::OutOfRange;
  }
  value = parsed;
  return ScalarStatus::Ok;
}

ScalarStatus CheckSignedRange(std::int64_t number, std::int64_t min, std::int64_t max) {
  return number < min || number > max ? ScalarStatus::OutOfRange : ScalarStatus::Ok;
}

ScalarStatus CheckSignedRange(std::uint64_t number, std::int64_t min, std::int64_t max) {
  if (max < 0 || number > static_cast<std::uint64_t>(max)) {
    return ScalarStatus::OutOfRange;
  }
  return CheckSignedRange(static_cast<std::int64_t>(number), min, max);
}

ScalarStatus CheckSignedRange(double number, std::int64_t min, std::int64_t max) {
  // Written so that a NaN fails: it cannot be truncated to any integer.
  if (!(number >= static_cast<double>(min) && number <= static_cast<double>(max)) || number >= kTwoTo63) {
    return ScalarStatus::OutOfRange;
  }
  return ScalarStatus::Ok;
}

ScalarStatus CheckUnsignedRange(std::int64_t number, std::uint64_t max) {
  return number < 0 || static_cast<std::uint64_t>(number) > max ? ScalarStatus::OutOfRange : ScalarStatus::Ok;
}

ScalarStatus CheckUnsignedRange(std::uint64_t number, std::uint64_t max) {
  return number > max ? ScalarStatus::OutOfRange : ScalarStatus::Ok;
}

ScalarStatus CheckUnsignedRange(double number, std::uint64_t max) {
  if (!(number >= 0.0 && number <= static_cast<double>(max)) || number >= kTwoTo64) {
    return ScalarStatus::OutOfRange;
  }
  return ScalarStatus::Ok;
}

ScalarStatus CheckDoubleRange(double number, double min, double max) {
  return number < min || number > max ? ScalarStatus::OutOfRange : ScalarStatus::Ok;
}

bool TextToSigned(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                  std::int64_t min, std::int64_t max, std::int64_t& value) {
  value = 0;
  if (result.Failed()) return false;
  std::int64_t number = 0;
  if (!Report(result, ParseSignedText(text, min, max, number), text, fieldName, typeName)) return false;
  value = number;
  return true;
}

bool TextToUnsigned(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                    std::uint64_t max, std::uint64_t& value) {
  value = 0;
  if (result.Failed()) return false;
  std::uint64_t number = 0;
  if (!Report(result, ParseUnsignedText(text, max, number), text, fieldName, typeName)) return false;
  value = number;
  return true;
}

bool TextToDouble(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                  double min, double max, double& value) {
  value = 0.0;
  if (result.Failed()) return false;
  double number = 0.0;
  if (!Report(result, ParseDoubleText(text, min, max, number), text, fieldName, typeName)) return false;
  value = number;
  return true;
}

std::string IncorrectFormatMessage(const std::string& text, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kIncorrectFormat, text, fieldName, typeName);
}

std::string OutOfRangeMessage(const std::string& text, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kOutOfRange, text, fieldName, typeName);
}

std::string OutOfRangeMessage(std::int64_t number, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kOutOfRange, number, fieldName, typeName);
}

std::string OutOfRangeMessage(std::uint64_t number, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kOutOfRange, number, fieldName, typeName);
}

std::string OutOfRangeMessage(std::int32_t number, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kOutOfRange, number, fieldName, typeName);
}

std::string OutOfRangeMessage(double number, const char* fieldName, const char* typeName) {
  return FormatMessage(ConversionMessages::kOutOfRange, number, fieldName, typeName);
}

}  // namespace Vexa
