#pragma once

// Reading numbers out of text, and checking numbers against the range of a
// native scalar type. These are the rules that member conversion applies to
// integer and floating-point members, and that the YAML reader applies to
// tagged scalars, so both report the same outcome for the same text.
//
//   int64_t v;
//   ParseSignedText("0x10", INT32_MIN, INT32_MAX, v);   // Ok, v == 16
//   ParseSignedText("12abc", INT32_MIN, INT32_MAX, v);  // IncorrectFormat
//
// The *Message functions render the failure texts that go with a status.

#include <cstdint>
#include <string>

namespace Vexa {

class BindingResult;

enum class ScalarStatus : std::uint8_t {
  Ok,
  IncorrectFormat,  // characters are left after the number
  OutOfRange,       // the number does not fit the target range
};

// Text to a signed integer in [min, max]: automatic base (decimal, "0x" hex,
// leading "0" octal), leading white space and a sign accepted, the empty text
// reads as 0. Anything after the number (an embedded NUL included) is an
// incorrect format; a number beyond 64 bits or outside the range is out of
// range. `value` is 0 unless the status is Ok.
ScalarStatus ParseSignedText(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& value);

// As ParseSignedText for an unsigned integer in [0, max]; a "-" at the start of
// the number (after any white space) makes the text out of range.
ScalarStatus ParseUnsignedText(const std::string& text, std::uint64_t max, std::uint64_t& value);

// Text to a double in [min, max] with strtod's rules (leading white space,
// decimal and hexadecimal forms, "inf", "nan"). The empty text reads as 0.
// An overflow is out of range; a NaN passes the range check.
ScalarStatus ParseDoubleText(const std::string& text, double min, double max, double& value);

// Number-to-number range checks. Integers are compared exactly; doubles going
// to an integer must also be representable after truncation toward zero, so a
// NaN or an infinity is out of range for every integer type.
ScalarStatus CheckSignedRange(std::int64_t number, std::int64_t min, std::int64_t max);
ScalarStatus CheckSignedRange(std::uint64_t number, std::int64_t min, std::int64_t max);
ScalarStatus CheckSignedRange(double number, std::int64_t min, std::int64_t max);
ScalarStatus CheckUnsignedRange(std::int64_t number, std::uint64_t max);
ScalarStatus CheckUnsignedRange(std::uint64_t number, std::uint64_t max);
ScalarStatus CheckUnsignedRange(double number, std::uint64_t max);
// A NaN passes.
ScalarStatus CheckDoubleRange(double number, double min, double max);

// The text conversions above, reporting a failure into `result` with the
// messages below (naming the text, `fieldName` and `typeName`). They return
// whether `value` was set; a result that has already failed is left as it is
// and gives false.
//   TextToUnsigned(result, "abc", "yaml", "uint64_t", UINT64_MAX, v);
//   // "Value abc for 'yaml' of type uint64_t is in an incorrect format"
bool TextToSigned(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                  std::int64_t min, std::int64_t max, std::int64_t& value);
bool TextToUnsigned(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                    std::uint64_t max, std::uint64_t& value);
bool TextToDouble(BindingResult& result, const std::string& text, const std::string& fieldName, const char* typeName,
                  double min, double max, double& value);

// "Value <text> for '<field>' of type <type> is in an incorrect format"
std::string IncorrectFormatMessage(const std::string& text, const char* fieldName, const char* typeName);

// "Value <number> for '<field>' of type <type> is out of range", the number in
// decimal (64-bit when it came from a 64-bit value) or in printf's %g form.
std::string OutOfRangeMessage(const std::string& text, const char* fieldName, const char* typeName);
std::string OutOfRangeMessage(std::int64_t number, const char* fieldName, const char* typeName);
std::string OutOfRangeMessage(std::uint64_t number, const char* fieldName, const char* typeName);
std::string OutOfRangeMessage(std::int32_t number, const char* fieldName, const char* typeName);
std::string OutOfRangeMessage(double number, const char* fieldName, const char* typeName);

}  // namespace Vexa
