/*
 * Converts a NamedValue between its kinds, decides which values count as empty, and compares two
 * values. Each accessor switches on kind_ and reads only the union member that kind sets. Text and
 * any unlisted kind fall back to false, 0 or 0.0, and conversions from double saturate instead of
 * overflowing.
 */
#include "vexa/util/named_value.h"

namespace Vexa {

bool NamedValue::AsBool() const {
  switch (kind_) {
    case Kind::Boolean:
      return scalar_.boolean;
    case Kind::Signed:
      return scalar_.signedValue != 0;
    case Kind::Unsigned:
      return scalar_.unsignedValue != 0;
    case Kind::Double:
      return scalar_.doubleValue != 0.0;
    case Kind::Text:
      break;
  }
  return false;
}

std::int64_t NamedValue::AsSigned() const {
  switch (kind_) {
    case Kind::Boolean:
      return scalar_.boolean ? 1 : 0;
    case Kind::Signed:
      return scalar_.signedValue;
    case Kind::Unsigned:
      // Values above INT64_MAX wrap to negative.
      return static_cast<std::int64_t>(scalar_.unsignedValue);
    case Kind::Double:
      // Out-of-range double to integer conversion is undefined: saturate.
      if (!(scalar_.doubleValue == scalar_.doubleValue)) {
        return 0;
      }
      // This literal rounds to 2^63, the first double beyond int64, so >= catches every
      // overflowing value.
      if (scalar_.doubleValue >= 9223372036854775807.0) {
        return INT64_MAX;
      }
      if (scalar_.doubleValue <= -9223372036854775808.0) {
        return INT64_MIN;
      }
      return static_cast<std::int64_t>(scalar_.doubleValue);
    case Kind::Text:
      break;
  }
  return 0;
}

std::uint64_t NamedValue::AsUnsigned() const {
  switch (kind_) {
    case Kind::Unsigned:
      return scalar_.unsignedValue;
    case Kind::Double:
      // The negated test sends NaN, zeros and negatives to 0.
      if (!(scalar_.doubleValue > 0.0)) {
        return 0;
      }
      // The literal rounds to 2^64, so >= catches every value too big for uint64.
      if (scalar_.doubleValue >= 18446744073709551615.0) {
        return UINT64_MAX;
      }
      return static_cast<std::uint64_t>(scalar_.doubleValue);
    default:
      // Boolean, Signed and Text go through AsSigned, so -1 becomes UINT64_MAX and Text becomes 0.
      return static_cast<std::uint64_t>(AsSigned());
  }
}

double NamedValue::AsDouble() const {
  switch (kind_) {
    case Kind::Boolean:
      return scalar_.boolean ? 1.0 : 0.0;
    case Kind::Signed:
      return static_cast<double>(scalar_.signedValue);
    case Kind::Unsigned:
      return static_cast<double>(scalar_.unsignedValue);
    case Kind::Double:
      return scalar_.doubleValue;
    case Kind::Text:
      break;
  }
  return 0.0;
}

bool NamedValue::IsEmpty() const {
  switch (kind_) {
    case Kind::Boolean:
      return !scalar_.boolean;
    case Kind::Signed:
      return scalar_.signedValue == 0;
    case Kind::Unsigned:
      return scalar_.unsignedValue == 0;
    case Kind::Double:
      return scalar_.doubleValue == 0.0;
    case Kind::Text:
      return text_.empty();
  }
  return true;
}

bool operator==(const NamedValue& a, const NamedValue& b) {
  if (a.kind_ != b.kind_) {
    return false;
  }
  switch (a.kind_) {
    case NamedValue::Kind::Boolean:
      return a.scalar_.boolean == b.scalar_.boolean;
    case NamedValue::Kind::Signed:
      return a.scalar_.signedValue == b.scalar_.signedValue;
    case NamedValue::Kind::Unsigned:
      return a.scalar_.unsignedValue == b.scalar_.unsignedValue;
    case NamedValue::Kind::Double:
      // A NaN never equals itself, and 0.0 equals -0.0.
      return a.scalar_.doubleValue == b.scalar_.doubleValue;
    case NamedValue::Kind::Text:
      return a.text_ == b.text_;
  }
  return false;
}

}  // namespace Vexa
