// TypeRegistry: the descriptions of every native structure, enum, function and
// event a module exposes.
//
// Modules describe their types once at start-up through builders; conversion
// between native values and BindingProperty, the writers that print enum
// values by name, the REST layer and the host export read the descriptions.
//
//   TypeRegistry registry;
//   registry.Reset();                      // the built-in types and "OnCallback"
//   registry.BeginType<Api::AVSConfig>("QelAccountVerificationAVSConfig")
//       .AddField("Enabled", &Api::AVSConfig::Enabled)
//       .AddField("PasswordEnabled", &Api::AVSConfig::PasswordEnabled);
//   registry.FindType("QelAccountVerificationAVSConfig")->fields.size();   // 2
//
// (AddField by member needs the member converters of
// "binding/conversion/converters.h" as well.)
//
// Registration never fails and is idempotent by name: registering a name a
// second time hands out a builder with its exists flag set, whose operations
// do nothing. Look-ups that miss return null.
//
// Concurrency: one mutex guards the tables; every look-up and insertion holds
// it for that step only. Descriptors themselves are not guarded: they are
// filled by one thread at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/binding/types/type_builders.h"
#include "vexa/binding/types/type_descriptors.h"
#include "vexa/binding/types/type_identifier.h"

namespace Vexa {

class TypeRegistry {
 public:
  TypeRegistry();
  ~TypeRegistry();
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  // ---- Registration ---------------------------------------------------------

  // Registers a structure or enum. A new descriptor is also filed under the
  // identifier's id (replacing an earlier type of that id), except for the
  // identifier of values without a native type.
  TypeBuilder BeginType(std::int32_t size, std::string_view name, const TypeIdentifier& identifier, bool isEnum);
  // The same for the native type T.
  template <class T>
  TypeBuilder BeginType(std::string_view name) {
    return BeginType(static_cast<std::int32_t>(sizeof(T)), name, StaticType::Identifier<T>(), std::is_enum_v<T>);
  }

  // Registers an event whose data is described by `data` (may be null).
  EventBuilder RegisterEvent(std::string_view name, const TypeDescriptor* data);

  // Creates a function with `argumentCount` empty arguments. Unless it is
  // unlisted it is filed by name and counted; an unlisted function is owned
  // by the registry but neither found by name nor exported. When a listed
  // function of that name exists, the builder refers to it with exists set.
  FunctionBuilder CreateFunction(std::string_view name, std::uint32_t argumentCount, bool unlisted = false);

  // The option record of another layer stored beside `function` under `key`
  // (by convention the id of the record's native type), or null.
  FunctionOption* FindFunctionOption(const FunctionDescriptor& function, std::uint32_t key) const;
  // Stores `option` under `key` unless one is there already; returns the
  // stored record and whether `option` was taken.
  std::pair<FunctionOption*, bool> AddFunctionOption(FunctionDescriptor& function, std::uint32_t key,
                                                     std::unique_ptr<FunctionOption> option);
  // The option of type T beside `function`, created with make() when absent;
  // the flag says whether it was created now.
  template <class T, class Make>
  std::pair<T*, bool> FunctionOptionFor(FunctionDescriptor& function, Make&& make) {
    static_assert(std::is_base_of_v<FunctionOption, T>);
    if (FunctionOption* found = FindFunctionOption(function, StaticType::Id<T>()))
      return {static_cast<T*>(found), false};
    auto [stored, created] = AddFunctionOption(function, StaticType::Id<T>(), std::forward<Make>(make)());
    return {static_cast<T*>(stored), created};
  }

  // ---- Look-up --------------------------------------------------------------

  const TypeDescriptor* FindType(std::string_view name) const;
  const TypeDescriptor* FindTypeById(std::uint32_t id) const;
  template <class T>
  const TypeDescriptor* FindType() const {
    return FindTypeById(StaticType::Id<T>());
  }
  FunctionDescriptor* FindFunction(std::string_view name);
  const FunctionDescriptor* FindFunction(std::string_view name) const;
  const EventDescriptor* FindEvent(std::string_view name) const;

  // The name of the first enumerator, in name order, of the enum filed under
  // `enumType`'s id whose value is `value`; null when the type is unknown or
  // no enumerator has that value. The text lives as long as the type.
  const char* EnumeratorName(const TypeIdentifier& enumType, std::int32_t value) const;

  // The number of listed functions.
  std::uint32_t FunctionCount() const;

  // ---- Removal --------------------------------------------------------------

  // Removes and frees the event; false when there is none of that name.
  bool UnregisterEvent(std::string_view name);

  // When the built-ins are registered: frees every event, function and type
  // and clears the built-ins flag. A registry that was never Reset is left
  // as it is (its destructor frees it).
  void Clear();

  // Clear, then register the built-in types and the event "OnCallback", then
  // set the built-ins flag. Defined beside the built-in types
  // (binding/conversion/builtin_types.cpp): describing their fields takes the
  // member converters, which sit above the registry.
  void Reset();

  bool BuiltinsRegistered() const;

  // ---- Export ---------------------------------------------------------------

  // The listed functions, types and events in registration order. The
  // pointers stay valid until the descriptors are removed.
  struct Snapshot {
    std::vector<const FunctionDescriptor*> functions;
    std::vector<const TypeDescriptor*> types;
    std::vector<const EventDescriptor*> events;
  };
  Snapshot TakeSnapshot() const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  template <class T>
  using ByName = std::unordered_map<std::string, std::unique_ptr<T>, TextHash, std::equal_to<>>;

  mutable std::mutex mutex_;
  ByName<FunctionDescriptor> functions_;
  std::uint32_t functionCount_ = 0;
  ByName<EventDescriptor> events_;
  ByName<TypeDescriptor> types_;
  std::unordered_map<std::uint32_t, TypeDescriptor*> typesById_;
  bool builtinsRegistered_ = false;

  // Registration order, for the export.
  std::vector<const FunctionDescriptor*> functionOrder_;
  std::vector<const TypeDescriptor*> typeOrder_;
  std::vector<const EventDescriptor*> eventOrder_;
  // Functions created unlisted: owned here, found through their builders only.
  std::vector<std::unique_ptr<FunctionDescriptor>> unlistedFunctions_;
};

}  // namespace Vexa

// The typed field shorthands. The converters they pick come from the
// conversion part: a file that adds fields by member includes
// "binding/conversion/converters.h" too.
#include "vexa/binding/types/type_native.h"
