// Parsing of one "%" specification of a positional template. Shared by the
// positional formatter and by the named formatter, which has to find where a
// printf-style placeholder in its template ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexa/util/format.h"

namespace Vexa::FormatDetail {

// What each character of the specification buffer stands for, so that the
// renderer can rebuild a specification that is safe to hand to printf.
enum class SpecRole : std::uint8_t {
  Percent,
  Flag,
  WidthMinus,
  WidthDigit,
  WidthStar,
  Dot,
  PrecisionMinus,
  PrecisionDigit,
  PrecisionStar,
  Length,
  Letter,
};

struct ParsedSpecification {
  // Index in the template just after what was read (also on failure).
  std::size_t end = 0;
  // 1-based argument numbers; 0 where there is none.
  int argument = 0;
  int widthArgument = 0;
  int precisionArgument = 0;
  // The specification as written, "%" first, without argument numbers.
  char text[kMaxSpecificationLength + 1] = {};
  SpecRole roles[kMaxSpecificationLength + 1] = {};
  std::size_t length = 0;
};

// Parses the specification whose "%" is at format[percent] (not "%%").
// `counter` is the sequential argument counter; it advances for every
// argument taken in order. Returns false when the specification is longer
// than kMaxSpecificationLength characters.
bool ParseSpecification(std::string_view format, std::size_t percent, int argumentCount, int& counter,
                        ParsedSpecification& spec);

}  // namespace Vexa::FormatDetail
