// Plain decimal numbers of YAML scalars, read to the nearest double.
//
//   double number;
//   ReadPlainDecimal("-007.50e1", 9, number);   // true, number == -75.0
//   ReadPlainDecimal(".5", 2, number);          // true, number == 0.5
//   ReadPlainDecimal("1e400", 5, number);       // false: beyond a double
//
// Gives what a correctly rounding strtod gives in the "C" locale, whatever
// the process's locale is.
#pragma once

#include <cstddef>

namespace Vexa::YamlDetail {

// `text` (`length` bytes) must be a plain decimal: an optional minus, digits
// with an optional fraction (at least one digit in all), an optional
// exponent. Returns false, leaving the text to strtod, for a text of more
// than kPlainDecimalLimit bytes, more than 19 significant digits, an exponent
// of more than four digits, or a number beyond 10 to the power of 300 or
// below its inverse.
inline constexpr std::size_t kPlainDecimalLimit = 64;
bool ReadPlainDecimal(const char* text, std::size_t length, double& number) noexcept;

}  // namespace Vexa::YamlDetail
