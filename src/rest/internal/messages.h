// The failure texts of request dispatch, word for word.
#pragma once

namespace Vexa::DispatchMessages {

inline constexpr const char* kInvalidFunction = "Invalid function";
inline constexpr const char* kUnknownArgument = "Unknown argument '%1' for '%2'.";
inline constexpr const char* kInvalidLocation = "Argument '%1' for '%2' was specified in an invalid location.";
inline constexpr const char* kExpectedValue = "Expected value for argument '%1'.";
inline constexpr const char* kIndexFormat = "Index %1 is in an incorrect format";
inline constexpr const char* kIndexRange = "Index %1 is out of range";
inline constexpr const char* kMsgpackArgument = "Couldn't deserialize MessagePack value for parameter '%1' of '%2': %3";
inline constexpr const char* kJsonArgument = "Couldn't deserialize JSON value for parameter '%1' of '%2': %3";
inline constexpr const char* kYamlArgument = "Couldn't deserialize YAML value for parameter '%1' of '%2': %3";
inline constexpr const char* kUnsupportedBody = "Unsupported body content type";
// Not among the original texts: a body whose length runs past the end of the
// address space cannot have been handed in whole.
inline constexpr const char* kBodyLength = "Body length is out of range";

}  // namespace Vexa::DispatchMessages
