#pragma once

// The failure texts of native value conversion, kept in one place. They are
// part of the system's observable behaviour (callers and the client's user
// interface see them), so they stay exactly as written, including wording that
// looks odd. Placeholders follow FormatMessage.

namespace Vexa::ConversionMessages {

// %1 field name
inline constexpr const char kValueRequired[] = "A value for '%1' is required.";

// %1 text, %2 field name, %3 type name
inline constexpr const char kIncorrectFormat[] = "Value %1 for '%2' of type %3 is in an incorrect format";
// %1 number or text, %2 field name, %3 type name
inline constexpr const char kOutOfRange[] = "Value %1 for '%2' of type %3 is out of range";
// %1 field name, %2 type name, %3 kind name
inline constexpr const char kInvalidScalarKind[] =
    "Couldn't assign value to '%1' of type %2 because the input is of an invalid type %3.";

// %1 text, %2 field name
inline constexpr const char kBoolIncorrectFormat[] =
    "Value %1 for '%2' of type bool is in an incorrect format. Options are \"true\", \"false\", \"1\", \"0\".";
// %1 field name, %2 kind name
inline constexpr const char kBoolInvalidKind[] =
    "Couldn't assign value to '%1' of type bool because the input is of an invalid type %2.";

// %1 field name
inline constexpr const char kNotAString[] = "Couldn't assign value to '%1' because the input is not a string.";
// %1 enum value, %2 field name
inline constexpr const char kNoEnumeratorForString[] = "%1 is not a valid enumeration value for '%2'.";

// %1 number or text, %2 enum's registered name, %3 field name
inline constexpr const char kNotAnEnumerator[] = "%1 is not a valid %2 enumeration value for '%3'.";
// %1 field name, %2 kind name
inline constexpr const char kEnumInvalidKind[] =
    "Couldn't assign value to '%1' of enum type because the input is of an invalid type %2.";

// %1 field name
inline constexpr const char kNotACollection[] =
    "Couldn't assign value to '%1' of type vector because the input not a collection.";

inline constexpr const char kUnregisteredNative[] =
    "Couldn't convert native value because it's an unregistered structure.";
// %1 field name
inline constexpr const char kUnregisteredTarget[] =
    "Couldn't assign value to '%1' because the input is an unregistered structure or not a structure at all.";
// %1 field name, %2 registered type name
inline constexpr const char kNotAStructure[] =
    "Couldn't assign value to '%1' of type %2 because the input not a structure.";
// %1 field name of the structure, %2 registered type name, %3 missing field
inline constexpr const char kMissingRequiredField[] =
    "Couldn't assign value to '%1' of type %2 because the input structure doesn't have required field '%3'.";

}  // namespace Vexa::ConversionMessages
