/*
 * Parses one "%" specification into its argument numbers and a copy of its text, with each kept
 * character tagged with a SpecRole. ParseSpecification reads an optional "N$", then flags, width,
 * precision, length modifier and letter, in that order. ReadWidthForm handles width and precision
 * alike. SpecificationWriter appends every kept character and refuses any beyond
 * kMaxSpecificationLength, which fails the parse.
 */
#include "vexa/util/internal/format_specification.h"

#include <climits>
#include <cstring>

namespace Vexa::FormatDetail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits, saturating instead of overflowing.
int ReadNumber(std::string_view format, std::size_t& at) {
  long long value = 0;
  while (at < format.size() && IsDigit(format[at])) {
    value = value * 10 + (format[at] - '0');
    // Clamping at each step keeps the sum in range, so "99999999999" reads as INT_MAX.
    if (value > INT_MAX) {
      value = INT_MAX;
    }
    ++at;
  }
  return static_cast<int>(value);
}

class SpecificationWriter {
 public:
  explicit SpecificationWriter(ParsedSpecification& spec) : spec_(spec) {
    spec_.length = 0;
    // Every specification starts with "%", so length is 1 before parsing begins.
    Append('%', SpecRole::Percent);
  }

  // False once the buffer would grow past its limit.
  bool Append(char c, SpecRole role) {
    if (spec_.length >= kMaxSpecificationLength) {
      return false;
    }
    spec_.text[spec_.length] = c;
    spec_.roles[spec_.length] = role;
    ++spec_.length;
    // The NUL goes in the slot after the last character; text has one slot beyond the limit for
    // it.
    spec_.text[spec_.length] = '\0';
    return true;
  }

 private:
  ParsedSpecification& spec_;
};

// "*" with an optional "N$", or an optional "-" and digits.
bool ReadWidthForm(std::string_view format, std::size_t& at, int& counter, int& starArgument,
                   SpecificationWriter& writer, SpecRole star, SpecRole minus, SpecRole digit) {
  if (at < format.size() && format[at] == '*') {
    if (!writer.Append('*', star)) {
      return false;
    }
    ++at;
    std::size_t digits = at;
    const int number = ReadNumber(format, digits);
    // A "*" takes argument N only when digits and then "$" follow it; otherwise it takes the next
    // sequential number.
    if (digits > at && digits < format.size() && format[digits] == '$') {
      starArgument = number;
      at = digits + 1;
    } else {
      starArgument = counter++;
    }
    return true;
  }
  if (at < format.size() && format[at] == '-') {
    if (!writer.Append('-', minus)) {
      return false;
    }
    ++at;
  }
  while (at < format.size() && IsDigit(format[at])) {
    if (!writer.Append(format[at], digit)) {
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace

bool ParseSpecification(std::string_view format, std::size_t percent, int argumentCount, int& counter,
                        ParsedSpecification& spec) {
  spec = ParsedSpecification{};
  SpecificationWriter writer(spec);
  std::size_t at = percent + 1;
  spec.end = at;
  int explicitArgument = 0;

  if (at < format.size() && format[at] >= '1' && format[at] <= '9') {
    std::size_t digits = at;
    const int number = ReadNumber(format, digits);
    // A number above argumentCount is not an argument number. With three arguments, "%5d" falls
    // through and 5 becomes the width.
    if (number <= argumentCount) {
      if (digits < format.size() && format[digits] == '$') {
        explicitArgument = number;
        at = digits + 1;
      } else {
        // "%3" without "$" is a bare reference: it ends after the digits, text holds only "%", and
        // counter is untouched.
        spec.argument = number;
        spec.end = digits;
        return true;
      }
    }
    // Otherwise the digits are not an argument number: they are read again
    // below as the field width.
  }

  bool ok = true;
  // The '\0' test is needed because strchr also matches the terminator of "-+ #0", which would
  // read a NUL byte as a flag.
  while (ok && at < format.size() && format[at] != '\0' && std::strchr("-+ #0", format[at]) != nullptr) {
    ok = writer.Append(format[at++], SpecRole::Flag);
  }
  ok = ok && ReadWidthForm(format, at, counter, spec.widthArgument, writer, SpecRole::WidthStar, SpecRole::WidthMinus,
                           SpecRole::WidthDigit);
  if (ok && at < format.size() && format[at] == '.') {
    ok = writer.Append('.', SpecRole::Dot);
    ++at;
    ok = ok && ReadWidthForm(format, at, counter, spec.precisionArgument, writer, SpecRole::PrecisionStar,
                             SpecRole::PrecisionMinus, SpecRole::PrecisionDigit);
  }
  if (ok && at < format.size()) {
    const char c = format[at];
    if (c == 'L' || c == 'j' || c == 't' || c == 'z') {
      ok = writer.Append(c, SpecRole::Length);
      ++at;
    } else if (c == 'h' || c == 'l') {
      ok = writer.Append(c, SpecRole::Length);
      ++at;
      if (ok && at < format.size() && format[at] == c) {
        ok = writer.Append(c, SpecRole::Length);
        ++at;
      }
    }
  }
  if (ok && at < format.size()) {
    ok = writer.Append(format[at], SpecRole::Letter);
    ++at;
  }
  spec.end = at;
  if (!ok) {
    return false;
  }
  // The value's number comes after any "*" has taken theirs, as in printf: "%*.*f" gets width 1,
  // precision 2 and value 3.
  spec.argument = explicitArgument != 0 ? explicitArgument : counter++;
  return true;
}

}  // namespace Vexa::FormatDetail
