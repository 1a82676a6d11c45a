// The descriptions the type registry keeps: structures and enums with their
// fields and enumerators, functions with their arguments, and events.
//
// The registry owns every descriptor and never moves one after creating it, so
// pointers to descriptors stay valid until the descriptor is unregistered or
// the registry is cleared. Descriptors are filled through the builders
// (type_builders.h) at start-up and read without locking afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexa/binding/types/type_identifier.h"
#include "vexa/binding/types/type_info.h"

namespace Vexa {

class BindingProperty;
class BindingResult;
class TypeRegistry;
struct TypeDescriptor;

// Reads and writes one native member; one converter per member type, owned by
// the field that uses it.
class FieldConverter {
 public:
  // Fills the native member at `member` from `source`, or sets a failure on
  // `result` (whose success flag is set on entry). `type` is the member's enum
  // or structure descriptor, null for scalars.
  virtual void FromProperty(BindingResult& result, void* member, const BindingProperty& source,
                            const std::string& fieldName, const TypeDescriptor* type,
                            const TypeRegistry& registry) const = 0;
  // Sets `result`'s value from the native member at `member`.
  virtual void ToProperty(BindingResult& result, const void* member, const TypeDescriptor* type,
                          const TypeRegistry& registry) const = 0;
  virtual ~FieldConverter() = default;
};

// Field flags.
inline constexpr std::uint32_t kFieldOptional = 1u << 0;  // left out of the output when at its default
inline constexpr std::uint32_t kFieldRequired = 1u << 1;  // must be present in the input

struct FieldDescriptor {
  std::string name;
  std::uint32_t nameHash = 0;  // Fnv1a32(name)
  std::string description;
  const TypeIdentifier* nativeType = nullptr;
  std::uint32_t offset = 0;  // of the member inside the native structure
  TypeInfo type;
  // Reported to the host instead of `type` when its code is not None.
  TypeInfo hostType;
  std::uint32_t flags = 0;
  // Null for a member that cannot be converted.
  std::unique_ptr<FieldConverter> converter;
  TypeRegistry* registry = nullptr;
  std::uint8_t optionalForHelp = 0;

  bool IsOptional() const noexcept { return (flags & kFieldOptional) != 0; }
  bool IsRequired() const noexcept { return (flags & kFieldRequired) != 0; }
  // `hostType` when set, else `type`.
  const TypeInfo& ExportedType() const noexcept { return hostType.code != TypeCode::None ? hostType : type; }
};

struct Enumerator {
  std::int32_t value = 0;
  std::string description;
};

// One registered structure or enum.
struct TypeDescriptor {
  std::int32_t size = 0;  // native size in bytes
  std::uint8_t isEnum = 0;
  std::string name;  // unique in the registry
  std::uint32_t typeId = 0;
  const TypeIdentifier* identifier = nullptr;
  std::string nameSpace;
  std::string description;
  std::vector<std::string> tags;        // in the order added
  std::vector<FieldDescriptor> fields;  // in the order added
  // By name, in unsigned byte order of the names.
  std::map<std::string, Enumerator, std::less<>> enumerators;
  TypeRegistry* registry = nullptr;

  // The field of that name, or null.
  const FieldDescriptor* FindField(std::string_view fieldName) const noexcept;
  // The first enumerator in name order whose value is `value`, or null.
  const std::string* EnumeratorName(std::int32_t value) const noexcept;
};

struct FunctionDescriptor;

struct ArgumentDescriptor {
  std::string name;
  std::uint32_t nameHash = 0;  // Fnv1a32(name)
  std::string description;
  std::uint8_t optional = 0;
  TypeInfo type;
  // Reported to the host instead of `type` when its code is not None.
  TypeInfo hostType;
  FunctionDescriptor* function = nullptr;

  const TypeInfo& ExportedType() const noexcept { return hostType.code != TypeCode::None ? hostType : type; }
};

// What runs a function. Its operations belong to the layer that registers
// functions; the registry only owns it.
class FunctionInvoker {
 public:
  virtual ~FunctionInvoker() = default;
};

// A per-function option record of another layer, kept beside the function
// and owned by the registry (see TypeRegistry::FunctionOption).
class FunctionOption {
 public:
  virtual ~FunctionOption() = default;
};

struct FunctionDescriptor {
  std::string name;
  std::vector<ArgumentDescriptor> arguments;  // sized when created, never resized
  TypeInfo returns;
  // Reported to the host instead of `returns` when its code is not None.
  TypeInfo hostReturns;
  std::vector<std::string> tags;
  std::string nameSpace;
  std::string description;
  std::string help;
  std::uint8_t threadSafe = 0;
  std::uint8_t async = 0;
  std::unique_ptr<FunctionInvoker> invoker;
  // Keyed by the id of the option record's native type.
  std::unordered_map<std::uint32_t, std::unique_ptr<FunctionOption>> options;
  TypeRegistry* registry = nullptr;

  const TypeInfo& ExportedReturns() const noexcept {
    return hostReturns.code != TypeCode::None ? hostReturns : returns;
  }
};

struct EventDescriptor {
  std::string name;
  const TypeDescriptor* data = nullptr;
  std::string nameSpace;
  std::string description;
  std::vector<std::string> tags;
};

}  // namespace Vexa
