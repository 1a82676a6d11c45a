#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "vexa/util/format.h"
#include "vexa/util/internal/argument_renderer.h"
#include "vexa/util/internal/format_specification.h"

namespace Vexa {
namespace {

using FormatDetail::ArgumentRenderer;
using FormatDetail::ParsedSpecification;
using FormatDetail::SpecRole;

// Larger widths and precisions are taken as this. The output is cut at 4095
// bytes long before any sensible width matters, and printf implementations
// allocate or spin on gigantic ones (or fail with EOVERFLOW past INT_MAX).
constexpr long long kMaxFieldSize = 9999;

long long Clamp(long long value) { return std::clamp(value, -kMaxFieldSize, kMaxFieldSize); }

bool Contains(const char* letters, char c) { return c != '\0' && std::strchr(letters, c) != nullptr; }

// Appends the decimal digits of a non-negative value.
char* WriteNumber(char* at, long long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) {
    *at++ = digits[--count];
  }
  return at;
}

// The integer behind a "*", or false when that argument may not supply one.
bool ReadStar(std::span<const FormatArgument> args, int number, long long& value) {
  if (number < 1 || static_cast<std::size_t>(number) > args.size()) {
    return false;
  }
  const FormatArgument& arg = args[static_cast<std::size_t>(number) - 1];
  const ArgumentRenderer& renderer = FormatDetail::RendererFor(arg.type());
  if (!renderer.readsInt32) {
    return false;
  }
  value = renderer.readInt32(arg);
  return true;
}

enum class Completion { Print, Empty, Stop };

// Rebuilds the specification as written into one printf can take for this
// renderer: the renderer's own length modifier, an allowed letter, numbers in
// place of "*", and only the flags and precision that the letter defines.
Completion Complete(ParsedSpecification& spec, const ArgumentRenderer& renderer, std::span<const FormatArgument> args,
                    char* out, char& letter) {
  const char defaultLetter = renderer.letters[0];
  if (spec.roles[spec.length - 1] == SpecRole::Letter) {
    const char written = spec.text[spec.length - 1];
    if (written == 'n') {
      return Completion::Empty;
    }
    letter = Contains(renderer.letters, written) ? written : defaultLetter;
    --spec.length;
  } else {
    // The template ended inside the specification: its last character
    // stands where the letter would be and gives way to the default.
    if (spec.length > 1) {
      --spec.length;
    }
    letter = defaultLetter;
  }

  bool minus = false, plus = false, space = false, hash = false, zero = false;
  bool hasWidth = false, hasPrecision = false, negativePrecision = false;
  long long width = 0, precision = 0;
  for (std::size_t k = 1; k < spec.length; ++k) {
    const char c = spec.text[k];
    switch (spec.roles[k]) {
      case SpecRole::Flag:
        minus |= c == '-';
        plus |= c == '+';
        space |= c == ' ';
        hash |= c == '#';
        zero |= c == '0';
        break;
      case SpecRole::WidthMinus:
        minus = true;
        break;
      case SpecRole::WidthDigit:
        hasWidth = true;
        width = Clamp(width * 10 + (c - '0'));
        break;
      case SpecRole::WidthStar:
        if (!ReadStar(args, spec.widthArgument, width)) {
          return Completion::Stop;
        }
        hasWidth = true;
        if (width < 0) {  // printf's rule: a negative "*" width is "-" and its size
          minus = true;
          width = -width;
        }
        width = Clamp(width);
        break;
      case SpecRole::Dot:
        hasPrecision = true;
        break;
      case SpecRole::PrecisionMinus:
        negativePrecision = true;
        break;
      case SpecRole::PrecisionDigit:
        precision = Clamp(precision * 10 + (c - '0'));
        break;
      case SpecRole::PrecisionStar:
        if (!ReadStar(args, spec.precisionArgument, precision)) {
          return Completion::Stop;
        }
        negativePrecision = precision < 0;
        precision = Clamp(precision);
        break;
      case SpecRole::Percent:
      case SpecRole::Length:
      case SpecRole::Letter:
        break;
    }
  }
  // A negative precision counts as none, as printf does for "*".
  if (negativePrecision) {
    hasPrecision = false;
  }
  // Flags and precisions that C leaves undefined for a letter are dropped;
  // the common printf implementations ignore them there anyway.
  if (!Contains("oxXaAeEfFgG", letter)) {
    hash = false;
  }
  if (!Contains("diouxXaAeEfFgG", letter)) {
    zero = false;
  }
  if (letter == 'c') {
    hasPrecision = false;
  }

  char* at = out;
  *at++ = '%';
  if (minus) *at++ = '-';
  if (plus) *at++ = '+';
  if (space) *at++ = ' ';
  if (hash) *at++ = '#';
  if (zero) *at++ = '0';
  if (hasWidth) {
    at = WriteNumber(at, width);
  }
  if (hasPrecision) {
    *at++ = '.';
    at = WriteNumber(at, precision);
  }
  if (letter != 'c') {  // "%c" always takes an int
    for (const char* m = renderer.lengthModifier; *m != '\0'; ++m) {
      *at++ = *m;
    }
  }
  *at++ = letter;
  *at = '\0';
  return Completion::Print;
}

}  // namespace

FormatArgument::FormatArgument(const NamedValue& value) {
  switch (value.kind()) {
    case NamedValue::Kind::Boolean:
      type_ = Type::Int32;
      value_.int32 = value.AsBool() ? 1 : 0;
      break;
    case NamedValue::Kind::Signed:
      type_ = Type::Int64;
      value_.int64 = value.AsSigned();
      break;
    case NamedValue::Kind::Unsigned:
      type_ = Type::UInt64;
      value_.uint64 = value.AsUnsigned();
      break;
    case NamedValue::Kind::Double:
      type_ = Type::Double;
      value_.real = value.AsDouble();
      break;
    case NamedValue::Kind::Text:
    default:
      type_ = Type::Text;
      value_.text = value.AsText().c_str();
      break;
  }
}

std::string FormatMessageArgs(std::string_view format, std::span<const FormatArgument> args) {
  char out[kFormatBufferSize];
  std::size_t used = 0;
  const int argumentCount = static_cast<int>(std::min<std::size_t>(args.size(), INT_MAX));
  int counter = 1;
  std::size_t at = 0;

  while (at < format.size() && used < kMaxFormattedLength) {
    const char c = format[at];
    if (c != '%') {
      out[used++] = c;
      ++at;
      continue;
    }
    if (at + 1 < format.size() && format[at + 1] == '%') {
      out[used++] = '%';
      at += 2;
      continue;
    }
    ParsedSpecification spec;
    if (!FormatDetail::ParseSpecification(format, at, argumentCount, counter, spec)) {
      break;
    }
    at = spec.end;
    if (spec.argument < 1 || spec.argument > argumentCount) {
      break;
    }
    const FormatArgument& arg = args[static_cast<std::size_t>(spec.argument) - 1];
    const ArgumentRenderer& renderer = FormatDetail::RendererFor(arg.type());
    char printfSpec[64];
    char letter = '\0';
    const Completion completion = Complete(spec, renderer, args, printfSpec, letter);
    if (completion == Completion::Stop) {
      break;
    }
    if (completion == Completion::Empty) {
      continue;
    }
    const int written = renderer.render(arg, out + used, kFormatBufferSize - used, printfSpec, letter);
    if (written < 0) {
      // What printf may have left behind is not output; keep what came before.
      break;
    }
    used += std::min(static_cast<std::size_t>(written), kMaxFormattedLength - used);
  }
  return std::string(out, used);
}

std::string FormatMessageValues(std::string_view format, std::span<const NamedValue> values) {
  std::vector<FormatArgument> args;
  args.reserve(values.size());
  for (const NamedValue& value : values) {
    args.emplace_back(value);
  }
  return FormatMessageArgs(format, args);
}

}  // namespace Vexa
