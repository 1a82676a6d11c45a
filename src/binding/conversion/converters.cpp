/*
 * Implements the per-kind rules that member converters use to read a value into a native member
 * and to write one out. Each Read function first resets its output, fails on an Empty source, and
 * then dispatches on the source's kind. Numbers are accepted from any numeric kind or from text,
 * and mismatches are reported on the BindingResult using the ConversionMessages texts. Range
 * checks and text parsing go to the scalar_parse helpers. Vector reads and writes are split into a
 * begin step and a per-element step that moves each converted element in. The converter classes at
 * the end cast the member pointer to its native type and call these helpers.
 */
#include "vexa/binding/conversion/converters.h"

#include <cstdint>
#include <limits>
#include <string>

#include "vexa/binding/conversion/conversion_messages.h"
#include "vexa/binding/conversion/scalar_parse.h"
#include "vexa/binding/types/type_registry.h"
#include "vexa/util/format.h"

namespace Vexa::ConverterDetail {
namespace {

namespace Messages = ConversionMessages;

// Every member rule starts here: an Empty source is a missing value.
bool FailIfEmpty(BindingResult& result, const BindingProperty& source, const std::string& fieldName) {
  // Returns true on failure so callers can return at once; their output has already been reset.
  if (!source.IsEmpty()) return false;
  result.SetFailure(FormatMessage(Messages::kValueRequired, fieldName));
  return true;
}

void FailInvalidKind(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                     const char* typeName) {
  // Reports the source's kind name, for example when a Structure arrives for a numeric field.
  result.SetFailure(FormatMessage(Messages::kInvalidScalarKind, fieldName, typeName, source.KindName()));
}

// Reports a failed range check of a number, printed in its own type.
template <class N>
bool RangeOk(BindingResult& result, ScalarStatus status, N number, const std::string& fieldName, const char* typeName) {
  // Any status other than Ok, whatever its cause, is reported with the out-of-range text.
  if (status == ScalarStatus::Ok) return true;
  result.SetFailure(OutOfRangeMessage(number, fieldName.c_str(), typeName));
  return false;
}

// With a null descriptor the enum is unregistered, so no number is accepted as an enumerator.
bool IsEnumerator(const TypeDescriptor* type, std::int32_t value) {
  return type != nullptr && type->EnumeratorName(value) != nullptr;
}

// Gives the name used in messages: the registered name when a descriptor exists, otherwise the
// name in the native TypeIdentifier.
const char* EnumName(const TypeDescriptor* type, const TypeIdentifier& native) {
  return type != nullptr ? type->name.c_str() : native.name;
}

// An enum's number only names an enumerator when it fits 32 bits; both the
// signed and the unsigned reading of 32 bits are accepted (hosts send negative
// enumerators either way), larger numbers never wrap onto an enumerator.
template <class N>
bool EnumFromNumber(BindingResult& result, N number, const std::string& fieldName, const TypeDescriptor* type,
                    const TypeIdentifier& native, std::int32_t& value) {
  bool fits = false;
  if constexpr (std::is_signed_v<N>) {
    // The accepted span runs from the int32 minimum to the uint32 maximum, so both -1 and
    // 4294967295 fit.
    fits = number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::uint32_t>::max();
  } else {
    fits = number <= std::numeric_limits<std::uint32_t>::max();
  }
  // Going through uint32 and then int32 makes 4294967295 become -1, while -1 stays -1, so both
  // readings name the same enumerator. 4294967296 already fails `fits`, so it can never land on
  // enumerator 0.
  const auto candidate = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  if (fits && IsEnumerator(type, candidate)) {
    value = candidate;
    return true;
  }
  // The message prints the number as it was received, not the 32-bit candidate.
  result.SetFailure(FormatMessage(Messages::kNotAnEnumerator, number, EnumName(type, native), fieldName));
  return false;
}

}  // namespace

void ReadBool(BindingResult& result, const BindingProperty& source, const std::string& fieldName, bool& value) {
  // Reset first, so that on any failure the member ends up false rather than keeping its old
  // value.
  value = false;
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::Bool:
      value = source.GetBool();
      return;
    case BindingPropertyKind::String: {
      const std::string& text = source.GetString();
      // Only these four exact texts are accepted; "True" or " 1" fail with the format message.
      if (text == "true" || text == "1") {
        value = true;
      } else if (text != "false" && text != "0") {
        result.SetFailure(FormatMessage(Messages::kBoolIncorrectFormat, text, fieldName));
      }
      return;
    }
    default:
      result.SetFailure(FormatMessage(Messages::kBoolInvalidKind, fieldName, source.KindName()));
      return;
  }
}

void ReadSigned(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                const char* typeName, std::int64_t min, std::int64_t max, std::int64_t& value) {
  // min and max are the target type's bounds. The value is set only after its range check passes,
  // so on failure it stays 0.
  value = 0;
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::Signed: {
      const std::int64_t number = source.GetSigned();
      if (RangeOk(result, CheckSignedRange(number, min, max), number, fieldName, typeName)) value = number;
      return;
    }
    case BindingPropertyKind::Unsigned: {
      const std::uint64_t number = source.GetUnsigned();
      // The cast to int64 happens only once the range check on the unsigned number has passed.
      if (RangeOk(result, CheckSignedRange(number, min, max), number, fieldName, typeName)) {
        value = static_cast<std::int64_t>(number);
      }
      return;
    }
    case BindingPropertyKind::Float: {
      const double number = source.GetFloat();
      if (RangeOk(result, CheckSignedRange(number, min, max), number, fieldName, typeName)) {
        // The range check is made on the double before truncation; for example 2.9 gives 2 and
        // -2.9 gives -2.
        value = static_cast<std::int64_t>(number);  // truncates toward zero
      }
      return;
    }
    case BindingPropertyKind::Enum: {
      const std::int32_t number = source.GetEnum().value;
      // The enum's int32 is widened to int64 so that the same signed range check applies.
      if (RangeOk(result, CheckSignedRange(std::int64_t{number}, min, max), number, fieldName, typeName)) {
        value = number;
      }
      return;
    }
    case BindingPropertyKind::String: {
      // Text is parsed with the same bounds by TextToSigned, which receives result and value to
      // set.
      TextToSigned(result, source.GetString(), fieldName, typeName, min, max, value);
      return;
    }
    default:
      FailInvalidKind(result, source, fieldName, typeName);
      return;
  }
}

void ReadUnsigned(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                  const char* typeName, std::uint64_t max, std::uint64_t& value) {
  value = 0;
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::Signed: {
      const std::int64_t number = source.GetSigned();
      if (RangeOk(result, CheckUnsignedRange(number, max), number, fieldName, typeName)) {
        value = static_cast<std::uint64_t>(number);
      }
      return;
    }
    case BindingPropertyKind::Unsigned: {
      const std::uint64_t number = source.GetUnsigned();
      if (RangeOk(result, CheckUnsignedRange(number, max), number, fieldName, typeName)) value = number;
      return;
    }
    case BindingPropertyKind::Float: {
      const double number = source.GetFloat();
      if (RangeOk(result, CheckUnsignedRange(number, max), number, fieldName, typeName)) {
        value = static_cast<std::uint64_t>(number);  // truncates toward zero
      }
      return;
    }
    case BindingPropertyKind::Enum: {
      const std::int32_t number = source.GetEnum().value;
      // Widening to int64 lets a negative enumerator reach the signed form of the unsigned range
      // check.
      if (RangeOk(result, CheckUnsignedRange(std::int64_t{number}, max), number, fieldName, typeName)) {
        value = static_cast<std::uint64_t>(number);
      }
      return;
    }
    case BindingPropertyKind::String: {
      TextToUnsigned(result, source.GetString(), fieldName, typeName, max, value);
      return;
    }
    default:
      FailInvalidKind(result, source, fieldName, typeName);
      return;
  }
}

void ReadFloating(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                  const char* typeName, double min, double max, double& value) {
  value = 0.0;
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::Signed: {
      const std::int64_t number = source.GetSigned();
      // The bounds are tested on the converted double, while the message still receives the
      // original integer.
      const auto converted = static_cast<double>(number);
      if (RangeOk(result, CheckDoubleRange(converted, min, max), number, fieldName, typeName)) value = converted;
      return;
    }
    case BindingPropertyKind::Unsigned: {
      const std::uint64_t number = source.GetUnsigned();
      const auto converted = static_cast<double>(number);
      if (RangeOk(result, CheckDoubleRange(converted, min, max), number, fieldName, typeName)) value = converted;
      return;
    }
    case BindingPropertyKind::Float: {
      const double number = source.GetFloat();
      if (RangeOk(result, CheckDoubleRange(number, min, max), number, fieldName, typeName)) value = number;
      return;
    }
    case BindingPropertyKind::Enum: {
      const std::int32_t number = source.GetEnum().value;
      const auto converted = static_cast<double>(number);
      if (RangeOk(result, CheckDoubleRange(converted, min, max), number, fieldName, typeName)) value = converted;
      return;
    }
    case BindingPropertyKind::String: {
      TextToDouble(result, source.GetString(), fieldName, typeName, min, max, value);
      return;
    }
    default:
      FailInvalidKind(result, source, fieldName, typeName);
      return;
  }
}

void ReadString(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                const TypeRegistry& registry, std::string& value) {
  // Cleared first, so any failure leaves the member as empty text.
  value.clear();
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::String:
      value = source.GetString();
      return;
    case BindingPropertyKind::Enum: {
      const EnumValue number = source.GetEnum();
      // An Enum value becomes its enumerator's name, looked up through the registry by the value's
      // type identifier. For example, value 7 with no enumerator 7 fails with
      // kNoEnumeratorForString.
      const char* name = number.type != nullptr ? registry.EnumeratorName(*number.type, number.value) : nullptr;
      if (name != nullptr) {
        value = name;
      } else {
        result.SetFailure(FormatMessage(Messages::kNoEnumeratorForString, number.value, fieldName));
      }
      return;
    }
    default:
      // Numbers are not turned into text; a Signed source fails here.
      result.SetFailure(FormatMessage(Messages::kNotAString, fieldName));
      return;
  }
}

void ReadEnum(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
              const TypeDescriptor* type, const TypeIdentifier& native, std::int32_t& value) {
  value = 0;
  if (FailIfEmpty(result, source, fieldName)) return;
  switch (source.Kind()) {
    case BindingPropertyKind::Signed:
      // Signed and Unsigned sources each use their own overload, so the signed and unsigned 32-bit
      // readings described above both apply.
      EnumFromNumber(result, source.GetSigned(), fieldName, type, native, value);
      return;
    case BindingPropertyKind::Unsigned:
      EnumFromNumber(result, source.GetUnsigned(), fieldName, type, native, value);
      return;
    case BindingPropertyKind::Enum:
      EnumFromNumber(result, std::int64_t{source.GetEnum().value}, fieldName, type, native, value);
      return;
    case BindingPropertyKind::String: {
      const std::string& text = source.GetString();
      if (type != nullptr) {
        // Names are tried first, and only when a descriptor exists; with a null type every text
        // falls through to the number path and then fails.
        if (const auto found = type->enumerators.find(text); found != type->enumerators.end()) {
          value = found->second.value;
          return;
        }
      }
      // Not a name: a number in the text, which must be an enumerator's value.
      // Any parse failure is reported as "not a valid enumeration value".
      std::int64_t number = 0;
      // Text is limited to the signed 32-bit range, unlike numeric sources, where 4294967295 is
      // also taken.
      const ScalarStatus status = ParseSignedText(text, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max(), number);
      if (status == ScalarStatus::Ok && IsEnumerator(type, static_cast<std::int32_t>(number))) {
        value = static_cast<std::int32_t>(number);
        return;
      }
      result.SetFailure(FormatMessage(Messages::kNotAnEnumerator, text, EnumName(type, native), fieldName));
      return;
    }
    default:
      result.SetFailure(FormatMessage(Messages::kEnumInvalidKind, fieldName, source.KindName()));
      // Float sources end up here, since enums accept no Float kind.
      return;
  }
}

void ReadObject(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                BindingProperty& value) {
  if (FailIfEmpty(result, source, fieldName)) {
    // Cleared so that the member does not keep stale content after a failure.
    value.Clear();
    return;
  }
  // Assign replaces what the member held; unlike clearing first, it stays
  // correct when `source` lies inside the member's own tree.
  value.Assign(source);
}

void ReadBlob(BindingResult& result, const BindingProperty& source, const std::string& fieldName, Blob& value) {
  value.clear();
  if (FailIfEmpty(result, source, fieldName)) return;
  if (source.Kind() == BindingPropertyKind::Blob) {
    value = source.GetBlob();
    return;
  }
  if (source.Kind() != BindingPropertyKind::Collection) {
    FailInvalidKind(result, source, fieldName, TypeCodeName(TypeCode::Blob));
    return;
  }
  // A Collection is read as one byte per element, each checked against 0..255; for example 256
  // fails with the out-of-range text.
  const std::uint32_t count = source.Size();
  value.resize(count);
  const auto elements = source.Elements();
  // The loop stops at the first failing element; later bytes stay as resize set them.
  for (std::uint32_t i = 0; i < count && result.Succeeded(); ++i) {
    // Empty elements are skipped rather than failing, which leaves that byte as resize set it.
    if (elements[i].IsEmpty()) continue;
    std::uint64_t byte = 0;
    // 0xff is the uint8 maximum, and each element's message uses the blob's field name.
    ReadUnsigned(result, elements[i], fieldName, TypeCodeName(TypeCode::UInt8), 0xffu, byte);
    // On failure ReadUnsigned has reset byte to 0, so 0 is stored before the loop stops.
    value[i] = static_cast<std::uint8_t>(byte);
  }
}

void WriteEnum(BindingResult& result, std::int32_t value, const TypeDescriptor* type, const TypeIdentifier& native) {
  // Prefers the registered descriptor's identifier and falls back to the native one, so the Enum
  // value carries a non-null type pointer that ReadString can look up.
  const TypeIdentifier* identifier = type != nullptr && type->identifier != nullptr ? type->identifier : &native;
  result.Value().SetEnum(EnumValue{value, identifier});
}

bool BeginVectorRead(BindingResult& result, const BindingProperty& source, const std::string& fieldName,
                     std::uint32_t& count) {
  // Set to 0 so that a caller looping over count does nothing after a failure.
  count = 0;
  if (FailIfEmpty(result, source, fieldName)) return false;
  if (source.Kind() != BindingPropertyKind::Collection) {
    result.SetFailure(FormatMessage(Messages::kNotACollection, fieldName));
    return false;
  }
  count = source.Size();
  return true;
}

void BeginVectorWrite(BindingResult& result, std::size_t count) {
  BindingProperty& value = result.Value();
  value.Clear();
  value.MakeCollection();
  // Reserve only sizes the storage; each element is created later by GetElement in
  // EndVectorElement.
  value.Reserve(static_cast<std::uint32_t>(count));
}

// On failure copies the element's message and returns false so that the caller stops; otherwise
// moves the element's value into slot `index`.
bool EndVectorElement(BindingResult& result, std::uint32_t index, BindingResult& element) {
  if (element.Failed()) {
    result.SetFailure(element.ErrorMessage());
    return false;
  }
  result.Value().GetElement(index).MoveFrom(element.Value());
  return true;
}

}  // namespace Vexa::ConverterDetail

namespace Vexa {

void BoolConverter::FromProperty(BindingResult& result, void* member, const BindingProperty& source,
                                 const std::string& fieldName, const TypeDescriptor*, const TypeRegistry&) const {
  // Reads straight into the member, which therefore ends up false on failure.
  ConverterDetail::ReadBool(result, source, fieldName, *static_cast<bool*>(member));
}

void BoolConverter::ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                               const TypeRegistry&) const {
  result.Value().SetBool(*static_cast<const bool*>(member));
}

void StringConverter::FromProperty(BindingResult& result, void* member, const BindingProperty& source,
                                   const std::string& fieldName, const TypeDescriptor*,
                                   const TypeRegistry& registry) const {
  auto& text = *static_cast<std::string*>(member);
  // Read into a fresh string: `source` may be this very member's text.
  std::string value;
  ConverterDetail::ReadString(result, source, fieldName, registry, value);
  // Assigned even on failure, which leaves the member as empty text, since ReadString cleared its
  // output first.
  text = std::move(value);
}

void StringConverter::ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                                 const TypeRegistry&) const {
  result.Value().SetString(*static_cast<const std::string*>(member));
}

void ObjectConverter::FromProperty(BindingResult& result, void* member, const BindingProperty& source,
                                   const std::string& fieldName, const TypeDescriptor*, const TypeRegistry&) const {
  ConverterDetail::ReadObject(result, source, fieldName, *static_cast<BindingProperty*>(member));
}

void ObjectConverter::ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                                 const TypeRegistry&) const {
  // Assign copies the member's whole tree into the result.
  result.Value().Assign(*static_cast<const BindingProperty*>(member));
}

void BlobConverter::FromProperty(BindingResult& result, void* member, const BindingProperty& source,
                                 const std::string& fieldName, const TypeDescriptor*, const TypeRegistry&) const {
  Blob value;
  // Read into a local and then moved in, so on a failure part-way through a collection the member
  // gets the bytes read so far, sized to the full count.
  ConverterDetail::ReadBlob(result, source, fieldName, value);
  *static_cast<Blob*>(member) = std::move(value);
}

void BlobConverter::ToProperty(BindingResult& result, const void* member, const TypeDescriptor*,
                               const TypeRegistry&) const {
  // Written as the Blob kind through a span over the member's bytes.
  result.Value().SetBlob(std::span<const std::uint8_t>(*static_cast<const Blob*>(member)));
}

}  // namespace Vexa
