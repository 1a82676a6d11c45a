// The types and the event every TypeRegistry starts with (TypeRegistry::Reset
// registers them): the help records that describe a registry's functions,
// types and events, the records of asynchronous operations and of generic
// events, and the event "OnCallback".
//
// The native records below are what those registrations describe; the
// runtime fills them when it raises the events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/value/property.h"

namespace Vexa {

class TypeRegistry;

// ---- Help records -------------------------------------------------------------

enum class BindingHelpFormat : std::int32_t {
  Full = 1,
  Epytext = 2,
};

struct BindingFullTypeIdentifier {
  std::string type;
  std::string elementType;
};

struct BindingFullArgumentHelp {
  std::string name;
  std::string description;
  BindingFullTypeIdentifier type;
  bool optional = false;
};

struct BindingFullFunctionHelp {
  std::string name;
  std::string nameSpace;
  std::vector<BindingFullArgumentHelp> arguments;
  BindingFullTypeIdentifier returns;
  std::string description;
  std::string help;
  bool threadSafe = false;
  std::string async;
  std::vector<std::string> tags;
};

struct BindingFullEnumValueHelp {
  std::string name;
  std::string description;
  std::int32_t value = 0;
};

struct BindingFullFieldHelp {
  std::string name;
  std::string description;
  std::uint32_t offset = 0;
  BindingFullTypeIdentifier type;
  bool optional = false;
};

struct BindingFullTypeHelp {
  std::string name;
  std::string nameSpace;
  std::uint32_t size = 0;
  std::string description;
  std::vector<std::string> tags;
  std::vector<BindingFullFieldHelp> fields;
  std::vector<BindingFullEnumValueHelp> values;
};

struct BindingFullEventHelp {
  std::string name;
  std::string nameSpace;
  BindingFullTypeIdentifier type;
  std::string description;
  std::vector<std::string> tags;
};

struct BindingFullApiHelp {
  std::vector<BindingFullFunctionHelp> functions;
  std::vector<BindingFullTypeHelp> types;
  std::vector<BindingFullEventHelp> events;
};

// ---- Asynchronous operations and generic events -------------------------------

enum class BindingAsyncState : std::int32_t {
  None = 0,
  Running = 1,
  Cancelling = 2,
  Cancelled = 3,
  Succeeded = 4,
  Failed = 5,
};

struct BindingGenericEvent {
  BindingProperty data;
};

struct BindingCallbackEvent {
  std::uint32_t id = 0;
  std::vector<BindingProperty> parameters;
};

struct BindingGenericAsyncEvent {
  std::uint32_t asyncToken = 0;
  BindingProperty data;
};

struct BindingAsyncFailureEvent {
  std::uint32_t asyncToken = 0;
  std::string error;
};

struct BindingAsyncCancelEvent {
  std::uint32_t asyncToken = 0;
};

// The name of the built-in event and of its data type.
inline constexpr std::string_view kCallbackEventName = "OnCallback";

// Registers the fifteen built-in types, then the event "OnCallback", in that
// order. Names already registered are left as they are.
void RegisterBuiltinTypes(TypeRegistry& registry);

// The help records are named by id, like the other non-API types.
namespace StaticType {
template <>
inline constexpr bool kSignatureName<BindingFullTypeIdentifier> = false;
template <>
inline constexpr bool kSignatureName<BindingFullArgumentHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullFunctionHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullEnumValueHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullFieldHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullTypeHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullEventHelp> = false;
template <>
inline constexpr bool kSignatureName<BindingFullApiHelp> = false;
}  // namespace StaticType

}  // namespace Vexa
