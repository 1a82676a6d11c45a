// Message formatting: a positional, type-safe formatter over printf and a
// named-placeholder formatter that feeds it.
//
//   FormatMessage("%1 is not a valid %2 enumeration value for '%3'.", "7", "Color", "hue");
//   FormatMessage("Invalid MessagePack data at position %1.", std::uint64_t{12});
//   FormatMessage("%1$08x", 255);                              // "000000ff"
//
//   ParameterTable table;
//   std::vector<NamedValue> values{NamedValue("GET"), NamedValue("/x"), NamedValue("boom")};
//   FormatNamed("Error response for {method} {url}: {error}", values, table);
//       // "Error response for %1 %2: %3", table holds method, url and error
//   FormatNamedMessage("Error response for {method} {url}: {error}", values, table);
//       // "Error response for GET /x: boom"
//
// Neither formatter reports errors: a malformed specification, an argument
// number out of range or a "*" fed by a non-integer ends the output where it
// stands, and a named placeholder without a value disappears. A formatted
// message is at most kMaxFormattedLength bytes; longer output is cut.
//
// Positional templates ("%" forms):
//   "%%"      a "%"
//   "%N"      argument N (1-based) with its own default conversion
//   "%N$..."  printf-style specification for argument N
//   "%..."    printf-style specification for the next argument in order
// A printf-style specification is flags "-+ #0", a width (digits, "*" or
// "*N$"), a precision ("." and the same forms), a length modifier and a
// letter. The letter is kept when the argument's renderer allows it and
// replaced by its default otherwise; the length modifier is always the
// renderer's own (so "%lx" of a 32-bit value is safe), and "%n" prints
// nothing. "%N" with N above the argument count is a width for the next
// argument, not an argument number. Widths and precisions above 9999 count
// as 9999: the output is cut at 4095 bytes anyway, and printf implementations
// allocate, spin or fail on gigantic ones. A specification cut short by the
// end of the template loses its last character to the default letter
// ("x%3" prints the next argument plainly; a trailing "*" is dropped).
// The specification as written may be at most kMaxSpecificationLength
// characters ('%' included); a longer one ends the output.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/util/format_argument.h"
#include "vexa/util/named_value.h"

namespace Vexa {

inline constexpr std::size_t kFormatBufferSize = 4096;
inline constexpr std::size_t kMaxFormattedLength = kFormatBufferSize - 1;
inline constexpr std::size_t kMaxSpecificationLength = 59;

// The one positional algorithm; every other entry point ends up here.
std::string FormatMessageArgs(std::string_view format, std::span<const FormatArgument> args);

// Positional formatting with each argument rendered by its static type (see
// util/format_argument.h for the mapping).
//   FormatMessage("%1.%2.%3", 18, 0, 0) == "18.0.0"
template <typename... Args>
requires(FormatDetail::Formattable<Args>&&...) std::string FormatMessage(std::string_view format, const Args&... args) {
  // One expression, so that text made by Adapt lives through the call.
  return FormatMessageArgs(format,
                           std::array<FormatArgument, sizeof...(Args)>{FormatArgument(FormatDetail::Adapt(args))...});
}

// Positional formatting over a runtime list of values (boolean as 0/1).
std::string FormatMessageValues(std::string_view format, std::span<const NamedValue> values);

// Turns a named template into a positional one for the same values and records
// each named value in `table` (a later placeholder of the same name wins).
//   "{name}"        the next value, written "%h" (h counts placeholders from 1)
//   "{name:08X}"    written "%h$08X"
//   "{#name}"       the name gets the value's type suffix ("_bool", "_int",
//                   "_float", "_str") unless it already ends in a known one
//   "{name?alt}"    "alt" instead of the placeholder when the value is empty
//                   (false, 0, 0.0, ""); such a value is not recorded
//   "{!name}"       recorded but not printed; trailing white space before it is removed
//   "\c"            the character c, literally, inside braces
//   "{{", "}}", "}" a "{", "}", "}"; "%%" stays "%%"; a "%" specification in the
//                   template counts as a placeholder and is kept as it is
// A placeholder beyond the last value prints nothing and records nothing.
std::string FormatNamed(std::string_view format, const std::vector<NamedValue>& values, ParameterTable& table);

// FormatNamed followed by positional formatting of the result with the same
// values: the message and the table a failure keeps.
std::string FormatNamedMessage(std::string_view format, const std::vector<NamedValue>& values, ParameterTable& table);

}  // namespace Vexa
