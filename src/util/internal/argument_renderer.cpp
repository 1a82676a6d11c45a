/*
 * Supplies, for each FormatArgument type, a function that prints it with snprintf and one that
 * reads it as a 32-bit "*" width or precision. Each entry also gives the type's allowed conversion
 * letters and its printf length modifier. Each render function casts the stored value to the type
 * printf reads for the given letter, so the variadic call matches its specification.
 */
#include "vexa/util/internal/argument_renderer.h"

#include <cstdio>

namespace Vexa::FormatDetail {
namespace {

// printf only reads an unsigned type for o, u, x and X and a signed one for the
// rest; passing the matching type keeps every call well defined.
bool TakesUnsigned(char letter) { return letter == 'o' || letter == 'u' || letter == 'x' || letter == 'X'; }

int RenderInt32(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char letter) {
  if (TakesUnsigned(letter)) {
    return std::snprintf(out, room, spec, static_cast<unsigned int>(arg.int32()));
  }
  return std::snprintf(out, room, spec, static_cast<int>(arg.int32()));
}

// With a signed letter such as 'd' the value is read as int, so 4294967295 prints as -1.
int RenderUInt32(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char letter) {
  if (TakesUnsigned(letter)) {
    return std::snprintf(out, room, spec, static_cast<unsigned int>(arg.uint32()));
  }
  return std::snprintf(out, room, spec, static_cast<int>(arg.uint32()));
}

int RenderInt64(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char letter) {
  if (letter == 'c') {  // "%c" takes an int whatever the argument's width
    return std::snprintf(out, room, spec, static_cast<int>(arg.int64()));
  }
  if (TakesUnsigned(letter)) {
    return std::snprintf(out, room, spec, static_cast<unsigned long long>(arg.int64()));
  }
  return std::snprintf(out, room, spec, static_cast<long long>(arg.int64()));
}

int RenderUInt64(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char letter) {
  if (letter == 'c') {
    return std::snprintf(out, room, spec, static_cast<int>(arg.uint64()));
  }
  if (TakesUnsigned(letter)) {
    return std::snprintf(out, room, spec, static_cast<unsigned long long>(arg.uint64()));
  }
  return std::snprintf(out, room, spec, static_cast<long long>(arg.uint64()));
}

// The character is widened to int, as variadic promotion would do. 'c' prints it as a character,
// and the other letters print its number.
int RenderChar(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char letter) {
  const int promoted = arg.character();
  if (TakesUnsigned(letter)) {
    return std::snprintf(out, room, spec, static_cast<unsigned int>(promoted));
  }
  return std::snprintf(out, room, spec, promoted);
}

int RenderDouble(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char /*letter*/) {
  return std::snprintf(out, room, spec, arg.real());
}

int RenderText(const FormatArgument& arg, char* out, std::size_t room, const char* spec, char /*letter*/) {
  // printf's "%s" of a null pointer is undefined; print what glibc prints.
  const char* text = arg.text() != nullptr ? arg.text() : "(null)";
  return std::snprintf(out, room, spec, text);
}

// Each reader keeps only the low 32 bits: a 64-bit 4294967301 (2^32 + 5) reads as 5.
std::int32_t ReadInt32(const FormatArgument& arg) { return arg.int32(); }
std::int32_t ReadUInt32(const FormatArgument& arg) { return static_cast<std::int32_t>(arg.uint32()); }
std::int32_t ReadInt64(const FormatArgument& arg) { return static_cast<std::int32_t>(arg.int64()); }
std::int32_t ReadUInt64(const FormatArgument& arg) { return static_cast<std::int32_t>(arg.uint64()); }
// Paired with readsInt32 false in the table; it returns 0 whatever the argument.
std::int32_t ReadNothing(const FormatArgument& /*arg*/) { return 0; }

// Indexed by FormatArgument::Type.
constexpr ArgumentRenderer kRenderers[] = {
    {RenderInt32, ReadInt32, true, "dciouxX", ""},   {RenderUInt32, ReadUInt32, true, "ucdioxX", ""},
    {RenderInt64, ReadInt64, true, "dciouxX", "ll"}, {RenderUInt64, ReadUInt64, true, "ucdioxX", "ll"},
    {RenderChar, ReadNothing, false, "cdiouxX", ""}, {RenderDouble, ReadNothing, false, "gaefGAEF", ""},
    {RenderText, ReadNothing, false, "s", ""},
};

}  // namespace

// The type's numeric value indexes kRenderers with no range check, so the table must list one
// entry per type in enum order. The first letter of each list is the default: 'd' or 'u' for
// integers, 'c' for char, 'g' for double and 's' for text.
const ArgumentRenderer& RendererFor(FormatArgument::Type type) { return kRenderers[static_cast<std::size_t>(type)]; }

}  // namespace Vexa::FormatDetail
